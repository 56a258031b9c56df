#pragma once
// Chat ids: the id the messaging service knows a person's chat by is the digits of the international
// number followed by "@c.us" (a group's ends in "@g.us"). Every place that turns a phone number into
// a chat id, or compares two ids of one number, does it here. Needs no window.
//
// The program has more than one rule, and each caller keeps the one it has always used: a stored
// Brazilian mobile may be written with or without the extra 9 after the area code, and the service
// answers for either form, but a chat written to under one form is not the chat of the other.

#include <QLatin1String>
#include <QString>

inline constexpr QLatin1String ContactIdSuffix("@c.us");
inline constexpr QLatin1String GroupIdSuffix("@g.us");

// The id a campaign dispatch writes to, from a stored phone: "55", the phone's digits without the
// third one when that is a 9 (the extra mobile digit after a two-digit area code), "@c.us". The
// phone is taken as a national number: one that already starts with 55 gets it twice.
QString DispatchChatId(const QString &PPhone);

// The id a number check asks for, from a stored phone: "55", every digit of the phone (the extra 9
// kept), "@c.us". The phone is taken as a national number, as for DispatchChatId.
QString NumberCheckChatId(const QString &PPhone);

// What every id of one number has in common, so that an answer can be matched to its question: the
// digits before the "@", without the extra 9 of a Brazilian mobile (13 digits starting with 55 and
// a 9 after the area code). Empty when the id has no digits.
QString ChatIdMatchKey(const QString &PChatId);

// The engine's number adjuster's settings. The lengths fit the Brazilian numbering plan.
struct TAdjustNumberSettings
{
    bool AutoAdjust;        // adjust at all
    int LengthDDI;          // digits of the country code
    int LengthDDD;          // digits of the area code
    int LengthPhone;        // digits of the subscriber number
    bool AllowOneDigitMore; // the subscriber number may have one digit more than LengthPhone
    int DDIDefault;         // country code put in front of numbers that lack one
};

// The id the engine's adjuster makes of what a user typed or a database held. With AutoAdjust off
// the text stays as it is. Otherwise, counting its digits only: fewer than area code plus subscriber
// number is no number (empty); up to area code, subscriber number and the extra digit is a local
// number, which gets the default country code in front unless its first digits already are that
// code, and "@c.us" after; anything longer (a number with its country code, with or without the
// suffix, a group id or another long text) stays as it is. The lengths may be set to anything:
// out-of-range values give shorter or empty parts, never a failure.
QString AdjustedChatId(const QString &PNumber, const TAdjustNumberSettings &PSettings);
