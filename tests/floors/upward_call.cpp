// A slip no include test can see: a floor that declares a function of a floor above it instead of
// including its header. The compiler takes it; the link of the floor alone must not.
void sayStatusAgain(); // shell/render.h's

int main() {
    sayStatusAgain();
    return 0;
}
