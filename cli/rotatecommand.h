#pragma once

class VaruCli;

// varu rotate: a signing certificate lineage from an old key to a new one.
class VaruRotateCommand
{
public:
    static int run(VaruCli &cli);
};
