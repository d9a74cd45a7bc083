// Has the remote-device library's file name but not its entry point.
extern "C" __attribute__((visibility("default"))) int zpSomethingElse()
{
    return 0;
}
