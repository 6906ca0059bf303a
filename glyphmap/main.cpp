// The entry point of glyphmap (placeholder).
int main() { return 0; }
