// A low layer's object: it uses one function of its own layer and, with
// KEST_PROBE_UPWARD, one that only the high layer defines.
int LowOwn()
{
    return 1;
}

#ifdef KEST_PROBE_UPWARD
int HighOnly();
int LowUses()
{
    return HighOnly() + LowOwn();
}
#endif
