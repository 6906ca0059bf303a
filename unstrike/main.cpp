// The entry point of unstrike (placeholder).
int main() { return 0; }
