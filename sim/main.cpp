// The local stand-in for the hardening service.
//   varusim [--host H] [--port N] [--data-dir D] [--polls N] [--jiagu N] [--version-text T]
//           [--session UIN:SKEY] [--no-sign] [--harden-change CHANGE]
//           [--fault ENDPOINT=FAULT[:CODE]]...
// ENDPOINT: upload, reinforce, delete, status, download, file, version, applist.
// FAULT: code, 500, 503, 404, invalid-json, json-array, drop, slow, truncate,
//        redirect-invalid, redirect-foreign, no-redirect.
#include "simulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// Printed for --help on stdout. It also follows the message for an unknown argument or an unknown
// hardening change on stderr.
const char kUsage[]
    = "usage: varusim [--host H] [--port N] [--data-dir D] [--polls N] [--jiagu N]\n"
      "               [--version-text T] [--session UIN:SKEY] [--no-sign]\n"
      "               [--harden-change CHANGE]\n"
      "               [--tls-cert F --tls-key F]\n"
      "               [--fault ENDPOINT=FAULT[:CODE]]...\n"
      "The local stand-in for the hardening service, for trying the client without it.\n"
      "  --polls N       status polls until a job is hardened (2)\n"
      "  --jiagu N       how a job ends: 1 hardened, 2 failed (1)\n"
      "  --session U:K   the only session accepted (any, when absent)\n"
      "  --no-sign       serve the hardened copy unsigned (faster)\n"
      "  --harden-change C  change the app as it is hardened: package (another\n"
      "                  package), lower-version-code, remove-activity (the first),\n"
      "                  add-dangerous (the CAMERA permission and an exported service)\n"
      "  --tls-cert F    serve HTTPS with the certificate chain in F (PEM)\n"
      "  --tls-key F     and its key in F (PEM)\n"
      "  --fault E=F     answer endpoint E with fault F; repeatable\n"
      "ENDPOINT: upload, reinforce, delete, status, download, file, version, applist.\n"
      "FAULT: code, 500, 503, 404, invalid-json, json-array, drop, slow, truncate,\n"
      "       redirect-invalid, redirect-foreign, no-redirect.\n";

// Set only by the signal handler. volatile sig_atomic_t is the type a handler may write and the
// main loop may read.
volatile std::sig_atomic_t gStop = 0;

void onSignal(int)
{
    gStop = 1;
}

// Takes ENDPOINT=FAULT or ENDPOINT=FAULT:CODE. "upload=code:7" sets Fault::Code on
// Endpoint::Upload with code text "7". A missing '=', an unknown endpoint or an unknown fault
// gives false and sets nothing. Everything after the first colon is the code, so it may hold more
// colons.
bool parseFault(const std::string &text, VaruSimulator &sim)
{
    static const std::map<std::string, VaruSimulator::Endpoint> endpoints = {
        {"upload", VaruSimulator::Endpoint::Upload}, {"reinforce", VaruSimulator::Endpoint::Harden},
        {"delete", VaruSimulator::Endpoint::Delete}, {"status", VaruSimulator::Endpoint::Status},
        {"download", VaruSimulator::Endpoint::Download}, {"file", VaruSimulator::Endpoint::File},
        {"version", VaruSimulator::Endpoint::Version},
        {"applist", VaruSimulator::Endpoint::AppList}};
    static const std::map<std::string, VaruSimulator::Fault> faults
        = {{"code", VaruSimulator::Fault::Code}, {"500", VaruSimulator::Fault::Http500},
            {"503", VaruSimulator::Fault::Http503}, {"404", VaruSimulator::Fault::Http404},
            {"invalid-json", VaruSimulator::Fault::InvalidJson},
            {"json-array", VaruSimulator::Fault::JsonArray}, {"drop", VaruSimulator::Fault::Drop},
            {"slow", VaruSimulator::Fault::SlowBody}, {"truncate", VaruSimulator::Fault::Truncate},
            {"redirect-invalid", VaruSimulator::Fault::RedirectInvalid},
            {"redirect-foreign", VaruSimulator::Fault::RedirectForeign},
            {"no-redirect", VaruSimulator::Fault::NoRedirect}};
    const size_t eq = text.find('=');
    if (eq == std::string::npos)
        return false;
    // The fault name is split from the code before either map is searched, so "500" and "500:x"
    // both find Http500.
    std::string kind = text.substr(eq + 1);
    std::string code;
    const size_t colon = kind.find(':');
    if (colon != std::string::npos) {
        code = kind.substr(colon + 1);
        kind = kind.substr(0, colon);
    }
    const auto endpoint = endpoints.find(text.substr(0, eq));
    const auto fault = faults.find(kind);
    if (endpoint == endpoints.end() || fault == faults.end())
        return false;
    sim.setFault(endpoint->second, fault->second, code);
    return true;
}

} // namespace

// Reads the options, configures the simulator, starts it and then waits for SIGINT or SIGTERM.
// Exits with 2 for bad arguments, 1 when it cannot listen and 0 after a signal.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::string host = "127.0.0.1";
    // Port 0 lets the simulator pick a free port; the address it prints shows the one chosen.
    int port = 0;
    // The process id keeps runs apart, for example varusim-4242 under the temporary folder.
    std::string dataDir
        = (QDir::tempPath() + QStringLiteral("/varusim-%1").arg(QCoreApplication::applicationPid()))
              .toStdString();
    std::vector<std::string> faults;
    int polls = 2;
    int jiagu = 1;
    bool sign = true;
    std::string version = "1.0";
    std::string session;
    std::string tlsCertificate;
    std::string tlsKey;
    VaruHardenChange::Kind change = VaruHardenChange::Kind::None;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last on the command line falls through to the
        // unknown-argument error.
        const bool hasValue = i + 1 < argc;
        if (arg == "--host" && hasValue)
            host = argv[++i];
        else if (arg == "--port" && hasValue)
            port = std::atoi(argv[++i]);
        else if (arg == "--data-dir" && hasValue)
            dataDir = argv[++i];
        else if (arg == "--polls" && hasValue)
            polls = std::atoi(argv[++i]);
        else if (arg == "--jiagu" && hasValue)
            jiagu = std::atoi(argv[++i]);
        else if (arg == "--version-text" && hasValue)
            version = argv[++i];
        else if (arg == "--session" && hasValue)
            session = argv[++i];
        else if (arg == "--fault" && hasValue)
            faults.push_back(argv[++i]);
        else if (arg == "--tls-cert" && hasValue)
            tlsCertificate = argv[++i];
        else if (arg == "--tls-key" && hasValue)
            tlsKey = argv[++i];
        else if (arg == "--harden-change" && hasValue) {
            // Exits at once on a bad name, without reading the remaining arguments.
            if (!VaruHardenChange::parse(argv[++i], &change)) {
                fprintf(stderr, "varusim: bad hardening change %s\n%s", argv[i], kUsage);
                return 2;
            }
        } else if (arg == "--no-sign")
            sign = false;
        else if (arg == "--help" || arg == "-h") {
            fputs(kUsage, stdout);
            return 0;
        } else {
            fprintf(stderr, "varusim: unknown argument %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }

    VaruSimulator sim(dataDir);
    sim.setTls(tlsCertificate, tlsKey);
    sim.setPollsUntilDone(polls);
    sim.setHardenResult(jiagu);
    sim.setVersionText(version);
    sim.setSignOutput(sign);
    sim.setHardenChange(change);
    if (!session.empty()) {
        // "o100:key" gives uin "o100" and key "key". Without a colon the key is empty.
        const size_t colon = session.find(':');
        sim.setSession(session.substr(0, colon),
            colon == std::string::npos ? std::string() : session.substr(colon + 1));
    }
    // Faults are parsed only after every option is read, so their order among the other options
    // does not matter. The first bad one ends the program.
    for (const std::string &fault : faults) {
        if (!parseFault(fault, sim)) {
            fprintf(stderr, "varusim: bad fault %s\n", fault.c_str());
            return 2;
        }
    }
    // Returns the bound port, or a negative value with the cause kept in startFailure().
    const int bound = sim.start(host, port);
    if (bound < 0) {
        // PortInUse is only reported for an explicit port; a failure with port 0 reports the host
        // instead.
        if (sim.startFailure() == VaruSimulator::StartFailure::PortInUse)
            fprintf(stderr, "varusim: port %d is already in use\n", port);
        else
            fprintf(stderr, "varusim: cannot listen on %s:%d\n", host.c_str(), port);
        return 1;
    }
    // Flushed at once, so a process that reads this output learns the address before the simulator
    // is stopped.
    printf("varusim listening on %s\n", sim.baseUrl().c_str());
    fflush(stdout);
    // The handlers are installed only after the address is printed; a signal that arrives earlier
    // gets the default action.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The server answers on its own thread. pause() returns after each handled signal, and the
    // loop re-checks the flag.
    while (!gStop)
        pause();
    sim.stop();
    return 0;
}
