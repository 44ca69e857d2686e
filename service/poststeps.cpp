#include "poststeps.h"

#include "core/usermodel.h"

VaruPostSteps VaruPostSteps::fromSettings()
{
    const VaruUserModel *user = VaruUserModel::instance();
    VaruPostSteps steps;
    steps.outputDir = user->outputDir();
    steps.autoSign = user->autoSign();
    steps.autoPack = user->autoPack();
    steps.signing.keystore = user->keyStorePath();
    steps.signing.storePassword = user->keyStorePassword();
    steps.signing.alias = user->keyStoreAlias();
    steps.signing.keyPassword = user->keyStoreAliasPassword();
    steps.androidName = user->androidName();
    steps.packParams = user->packParams();
    steps.choices = {user->channelCarriers(), user->channelPlan(), user->outputNamePattern()};
    return steps;
}
