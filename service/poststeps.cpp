/*
 * Takes a snapshot of the signed-in user's settings from the VaruUserModel singleton as a
 * VaruPostSteps value. This covers the output folder, the sign and pack switches, the chosen
 * signing key and the packing choices, each read once at the moment of the call.
 */
#include "poststeps.h"

#include "core/usermodel.h"

VaruPostSteps VaruPostSteps::fromSettings()
{
    const VaruUserModel *user = VaruUserModel::instance();
    VaruPostSteps steps;
    steps.outputDir = user->outputDir();
    steps.autoSign = user->autoSign();
    steps.autoPack = user->autoPack();
    steps.signing = signingFromSettings();
    steps.androidName = user->androidName();
    steps.packParams = user->packParams();
    steps.choices = {user->channelCarriers(), user->channelPlan(), user->outputNamePattern()};
    return steps;
}

VaruSigningConfig VaruPostSteps::signingFromSettings()
{
    const VaruUserModel *user = VaruUserModel::instance();
    // The keystore case breaks out of the switch, so the keystore settings after it are also what
    // any value matching no case receives.
    switch (VaruSigningConfig::sourceNamed(user->keySource())) {
    case VaruSigningConfig::Source::KeyFiles:
        return VaruSigningConfig::ofKeyFiles(
            user->keyFile(), user->keyFilePassword(), user->certificateFile());
    case VaruSigningConfig::Source::Token:
        return VaruSigningConfig::ofToken(
            user->tokenModule(), user->tokenKey(), user->tokenPin(), user->certificateFile());
    case VaruSigningConfig::Source::Keystore:
        break;
    }
    return VaruSigningConfig::ofKeystore(user->keyStorePath(), user->keyStorePassword(),
        user->keyStoreAlias(), user->keyStoreAliasPassword());
}
