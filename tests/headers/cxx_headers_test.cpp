// The public C headers compile as C++ too: the same program as C.
#include "c_headers_test.c"
