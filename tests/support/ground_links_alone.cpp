// Linked with every object of the ground library and nothing of the window library.
int main() { return 0; }
