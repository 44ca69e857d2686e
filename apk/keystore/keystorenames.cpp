/*
 * Checks a keystore alias or a certificate name field one code point at a time. firstProblem walks
 * the UTF-16 units, joining valid surrogate pairs, and stops at the first code point that
 * problemOf puts in the control, hidden or broken set; otherwise it counts the code points. check
 * adds maxLength's limit to that count. offendingCharacter runs the walk again to format the code
 * point it stopped at, and describe turns check's result into one sentence that names the field.
 */
#include "keystorenames.h"

namespace {

// Invisible characters and the ones that change the direction of the text around them.
// Zero width joiners and non-joiners stay allowed: scripts and emoji sequences need them.
bool isHidden(uint c)
{
    // U+200C and U+200D do not appear in these tests, which is what lets the joiners through.
    return c == 0x061C || c == 0x180E || c == 0x200B || c == 0x200E || c == 0x200F
        || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064)
        || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool isControl(uint c)
{
    // C0, DEL and C1, and the line and paragraph separators.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool isBroken(uint c)
{
    // A surrogate can only reach this test unpaired, because firstProblem joins valid pairs first.
    // The mask catches the last two code points of every plane: 0x1FFFF & 0xFFFE gives 0xFFFE and
    // matches, while 0xFFFD & 0xFFFE gives 0xFFFC and does not.
    return QChar::isSurrogate(c) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

VaruKeystoreNames::Problem problemOf(uint c)
{
    // No code point falls into more than one of the three sets, so the order of the tests does not
    // change which Problem is returned.
    if (isControl(c))
        return VaruKeystoreNames::Problem::ControlCharacter;
    if (isHidden(c))
        return VaruKeystoreNames::Problem::HiddenCharacter;
    if (isBroken(c))
        return VaruKeystoreNames::Problem::BrokenText;
    return VaruKeystoreNames::Problem::None;
}

// The first code point with a problem in *offending; without one, the number of code
// points in *count.
VaruKeystoreNames::Problem firstProblem(const QString &text, uint *offending, int *count)
{
    // toUcs4() turns a lone surrogate into U+FFFD: walk the UTF-16 units instead.
    int points = 0;
    // i moves two units for a joined pair but points grows by one, so "a😀" is three units and
    // counts as 2.
    for (int i = 0; i < text.size(); ++i, ++points) {
        uint c = text.at(i).unicode();
        // A high surrogate at the end of the text, or one followed by anything but a low
        // surrogate, stays a single unit, and isBroken flags it.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        const VaruKeystoreNames::Problem problem = problemOf(c);
        if (problem != VaruKeystoreNames::Problem::None) {
            *offending = c;
            return problem;
        }
    }
    *count = points;
    return VaruKeystoreNames::Problem::None;
}

QString fieldName(VaruKeystoreNames::Field field)
{
    switch (field) {
    case VaruKeystoreNames::Field::Alias:
        // These strings begin each of describe's sentences, so the alias reads as a phrase and the
        // name fields as their attribute keys.
        return QStringLiteral("the alias");
    case VaruKeystoreNames::Field::CommonName:
        return QStringLiteral("CN");
    case VaruKeystoreNames::Field::Organization:
        return QStringLiteral("O");
    case VaruKeystoreNames::Field::OrganizationalUnit:
        return QStringLiteral("OU");
    case VaruKeystoreNames::Field::Locality:
        return QStringLiteral("L");
    case VaruKeystoreNames::Field::State:
        return QStringLiteral("ST");
    }
    // Reached only for a value outside the enum.
    return QString();
}

} // namespace

int VaruKeystoreNames::maxLength(Field field)
{
    switch (field) {
    case Field::Alias:
        // check treats 0 as no limit, so an alias of any length passes.
        return 0;
    case Field::CommonName:
    case Field::Organization:
    case Field::OrganizationalUnit:
        return 64;
    case Field::Locality:
    case Field::State:
        return 128;
    }
    return 0;
}

VaruKeystoreNames::Problem VaruKeystoreNames::check(const QString &text, Field field)
{
    uint offending = 0;
    int count = 0;
    const Problem problem = firstProblem(text, &offending, &count);
    if (problem != Problem::None)
        return problem;
    const int limit = maxLength(field);
    // The limit counts code points, not UTF-16 units. A CN of 65 code points gives 65 > 64 and so
    // TooLong; an alias of 1000 gives None, because its limit is 0.
    return limit > 0 && count > limit ? Problem::TooLong : Problem::None;
}

QString VaruKeystoreNames::offendingCharacter(const QString &text)
{
    uint offending = 0;
    int count = 0;
    // Only character problems count here: text that is merely too long returns an empty string.
    if (firstProblem(text, &offending, &count) == Problem::None)
        return QString();
    // Pads to at least four hex digits without cutting longer ones: 0x9 gives U+0009, 0x202E gives
    // U+202E, 0x1FFFE gives U+1FFFE.
    return QStringLiteral("U+")
        + QString::number(offending, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString VaruKeystoreNames::describe(const QString &text, Field field)
{
    // For character problems offendingCharacter walks the text again and finds the same code point
    // that check stopped at.
    switch (check(text, field)) {
    case Problem::None:
        return QString();
    case Problem::ControlCharacter:
        return QStringLiteral("%1 holds %2 (a line break or control character)")
            .arg(fieldName(field), offendingCharacter(text));
    case Problem::HiddenCharacter:
        return QStringLiteral("%1 holds %2 (invisible or direction changing)")
            .arg(fieldName(field), offendingCharacter(text));
    case Problem::BrokenText:
        return QStringLiteral("%1 holds %2 (not a character)")
            .arg(fieldName(field), offendingCharacter(text));
    case Problem::TooLong:
        // The two arg calls fill %1 and then %2, giving for example "CN is longer than 64
        // characters".
        return QStringLiteral("%1 is longer than %2 characters")
            .arg(fieldName(field))
            .arg(maxLength(field));
    }
    return QString();
}
