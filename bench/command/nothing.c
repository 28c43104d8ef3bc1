/* Does nothing and ends with status 0. */
int main(void) { return 0; }
