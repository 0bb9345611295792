/* A do-nothing program; its copies differ only in the document resource they carry. */
int main(void) { return 0; }
