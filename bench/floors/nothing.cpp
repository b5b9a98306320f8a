// A process that does nothing but start and exit: what any whole-process figure cannot go below.
int main() { return 0; }
