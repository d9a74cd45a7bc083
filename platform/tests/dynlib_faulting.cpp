// A library whose code faults as the loader runs its constructor, as code that is not there does.
__attribute__((constructor)) static void Fault()
{
    __builtin_trap();
}
