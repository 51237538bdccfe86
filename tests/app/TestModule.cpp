// A module of the loader's test: its entry calls back into the program that loads it.

int ProgramCounter();
#ifdef QUILLON_TEST_UNRESOLVED
int NotInAnyProgram();
#endif

extern "C" __attribute__((visibility("default"))) int quillon_test_entry()
{
#ifdef QUILLON_TEST_UNRESOLVED
    return NotInAnyProgram();
#else
    return ProgramCounter() + 100;
#endif
}
