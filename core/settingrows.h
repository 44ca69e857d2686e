#pragma once

// The settings of an account, one row each:
//   X(Id, getter, type, stored key, default, category, needed by the first run)
// Id names the setting (VaruSetting::Id) and its setter (setId); the type is Text, Path
// (a folder, read back with a trailing "/") or Flag; the stored key is "group.name" and
// is never changed once a settings file may hold it; the category is the settings page's
// section that checks and saves it; a store without every first-run setting needs setup.
// clang-format off
#define VARU_SETTINGS(X) \
    X(OutputDir,             outputDir,             Path, "common.OutputDir",           QString(), Basic, true)  \
    X(UseRovan,              useRovan,              Flag, "common.UseRovan",            false,     Basic, false) \
    X(UseWexly,              useWexly,              Flag, "common.UseWexly",            false,     Basic, false) \
    X(KeyStorePath,          keyStorePath,          Text, "sign.KeyStorePath",          QString(), Sign,  true)  \
    X(KeyStorePassword,      keyStorePassword,      Text, "sign.KeyStorePassword",      QString(), Sign,  true)  \
    /* "Ailas": spelled so in every settings file written so far. */                                             \
    X(KeyStoreAlias,         keyStoreAlias,         Text, "sign.KeyStoreAilas",         QString(), Sign,  true)  \
    X(KeyStoreAliasPassword, keyStoreAliasPassword, Text, "sign.KeystoreAliasPassword", QString(), Sign,  true)  \
    X(AutoSign,              autoSign,              Flag, "sign.AutoSign",              false,     Sign,  false) \
    X(AndroidName,           androidName,           Text, "pack.AndroidName",           QString(), Pack,  false) \
    X(PackParams,            packParams,            Text, "pack.Params",                QString(), Pack,  false) \
    X(AutoPack,              autoPack,              Flag, "pack.AutoPack",              false,     Pack,  false) \
    X(NotifyWhenDone,        notifyWhenDone,        Flag, "common.NotifyWhenDone",      true,      Basic, false) \
    /* Comma-separated carrier names; empty: meta-data. */                                                       \
    X(ChannelCarriers,       channelCarriers,       Text, "pack.Carriers",              QString(), Pack,  false) \
    /* A channel plan file, used instead of the channel list when set. */                                        \
    X(ChannelPlan,           channelPlan,           Text, "pack.ChannelPlan",           QString(), Pack,  false) \
    X(OutputNamePattern,     outputNamePattern,     Text, "pack.OutputName",            QString(), Pack,  false) \
    /* Where the signing key is: "keystore" (also when empty), "keyfiles" or "token". */                         \
    X(KeySource,             keySource,             Text, "sign.KeySource",             QString(), Sign,  false) \
    X(KeyFile,               keyFile,               Text, "sign.KeyFile",               QString(), Sign,  false) \
    X(KeyFilePassword,       keyFilePassword,       Text, "sign.KeyFilePassword",       QString(), Sign,  false) \
    /* The key file's certificate, or the token key's when the token holds none. */                              \
    X(CertificateFile,       certificateFile,       Text, "sign.CertificateFile",       QString(), Sign,  false) \
    X(TokenModule,           tokenModule,           Text, "sign.TokenModule",           QString(), Sign,  false) \
    X(TokenKey,              tokenKey,              Text, "sign.TokenKey",              QString(), Sign,  false) \
    X(TokenPin,              tokenPin,              Text, "sign.TokenPin",              QString(), Sign,  false)
// clang-format on
