// Placeholder so that the core library of unstrike is not empty.
void unstrike_placeholder() {}
