#pragma once

class VaruCli;

// varu diff: what differs between two APKs, read from their manifests and archives.
class VaruDiffCommand
{
public:
    static int run(VaruCli &cli);
};
