// Placeholder so that the core library of glyphmap is not empty.
void glyphmap_placeholder() {}
