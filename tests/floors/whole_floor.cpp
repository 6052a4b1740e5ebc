// The program around one floor linked whole: it runs nothing, it only has to link.
int main() {
    return 0;
}
