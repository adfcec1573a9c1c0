// The unit of a test-flavoured target that only builds precompiled headers
// for the test binaries (cmake/Pelloquintar.cmake); never run.
int main()
{
    return 0;
}
