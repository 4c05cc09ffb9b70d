// Linked with one layer's whole library and the layers below it only: any call that runs up the
// layers is an undefined symbol here, and the build fails.
int main() { return 0; }
