// A shared object that is not a module: it has no mexFunction.
extern "C" int fx_not_a_gateway(int x) { return x + 1; }
