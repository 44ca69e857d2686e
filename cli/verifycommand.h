#pragma once

class VaruCli;

// varu verify: each APK's signatures checked as Android checks them on every level.
class VaruVerifyCommand
{
public:
    static int run(VaruCli &cli);
};
