/* A library with thread-local storage of its own: a program that loads it
   gets a block of that storage per thread from the C library's allocator,
   and the sanitizers' leak check scans those blocks at exit. */
__thread long kest_tls_probe_value;

long* kest_tls_probe_touch(void)
{
    kest_tls_probe_value = 1;
    return &kest_tls_probe_value;
}
