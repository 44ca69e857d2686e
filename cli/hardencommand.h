#pragma once

class VaruCli;

// varu harden: APKs hardened through the service, then signed or packed as asked.
class VaruHardenCommand
{
public:
    static int run(VaruCli &cli);
};
