/* A plain shared library for the dynamic-library loader's tests. */

#define FAKE_API __attribute__((visibility("default")))

FAKE_API int zelfake_answer(void)
{
    return 42;
}

FAKE_API const char zelfake_name[] = "zelfake_libdyn";

#if defined(ZELFAKE_UNRESOLVED)
/* Defined nowhere: binding everything at load time must fail. */
extern int zelfake_nowhere(void);

FAKE_API int zelfake_call_nowhere(void)
{
    return zelfake_nowhere();
}
#endif
