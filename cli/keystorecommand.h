#pragma once

class VaruCli;

// varu keystore create: a new keystore with one key and its self-signed certificate.
class VaruKeystoreCommand
{
public:
    static int run(VaruCli &cli);
};
