/* A shared library that is not a driver module: it exports none of the contract's functions. */
int not_a_driver(void);
int not_a_driver(void)
{
    return 42;
}
