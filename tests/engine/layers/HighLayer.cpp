// A high layer's object: it defines a function and uses the low layer's.
int LowOwn();
int HighOnly()
{
    return LowOwn() + 1;
}
