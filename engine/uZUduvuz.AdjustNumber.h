#pragma once
// The engine's number adjuster: turns what a user typed or a database held into a chat id (the
// digits of an international number followed by "@c.us"), remembers the parts of the last number
// it handled and formats numbers for display. Needs no window.

#include "protocol/uZUduvuz.ChatId.h"
#include "protocol/uZUduvuz.Constant.h"

#include <QDateTime>
#include <QString>

class QObject;

class ZUduvuzAdjusteNumber
{
public:
    // What a new adjuster holds.
    static constexpr TAdjustNumberSettings ConstructedValues{true, 2, 2, 8, true, 55};
    // The defaults of the stored settings: a value equal to its default is not written when the
    // engine's settings are saved, and a value missing on load takes it. LengthPhone and DDIDefault
    // differ from the constructed values, so an owner that keeps 8 and 55 stores them explicitly.
    static constexpr TAdjustNumberSettings StoredDefaults{true, 2, 2, 9, true, 2};

    // AOwner is the engine; it is only remembered, never released here.
    explicit ZUduvuzAdjusteNumber(QObject *AOwner = nullptr);

    QObject *Owner() const { return FOwner; }

    bool AutoAdjust() const { return FAutoAdjust; }
    void SetAutoAdjust(bool Value) { FAutoAdjust = Value; }
    int LengthDDI() const { return FLengthDDI; }
    void SetLengthDDI(int Value) { FLengthDDI = Value; }
    int LengthDDD() const { return FLengthDDD; }
    void SetLengthDDD(int Value) { FLengthDDD = Value; }
    int LengthPhone() const { return FLengthPhone; }
    void SetLengthPhone(int Value) { FLengthPhone = Value; }
    bool AllowOneDigitMore() const { return FAllowOneDigitMore; }
    void SetAllowOneDigitMore(bool Value) { FAllowOneDigitMore = Value; }
    int DDIDefault() const { return FDDIDefault; }
    void SetDDIDefault(int Value) { FDDIDefault = Value; }

    TAdjustNumberSettings Settings() const;
    void SetSettings(const TAdjustNumberSettings &Value);

    // The chat id for PNum by AdjustedChatId, or PNum unchanged (group ids, numbers that already
    // carry a country code, long texts). Records the result as the last number. A number with fewer digits
    // than area code plus subscriber number raises Exception("Número inválido"), as does an empty text.
    QString FormatIn(const QString &PNum);

    // The display form of a number given as digits, country code first:
    // "551190000001" -> "+55 (11) 9000-0001", "5511990000001" -> "+55 (11) 9.9000-0001".
    // The part after the area code is laid into "0000-0000" up to 8 characters and into
    // "0.0000-0000" above; a shorter part ends where its characters end and a longer one keeps
    // its extra characters at the end (see FormatMaskText).
    QString FormatOut(const QString &PNum) const;

    // The last number recorded by FormatIn.
    const QDateTime &LastAdjustDt() const { return FLastAdjustDt; }
    const QString &LastAdjuste() const { return FLastAdjuste; }
    const QString &LastDDI() const { return FLastDDI; }
    const QString &LastDDD() const { return FLastDDD; }
    const QString &LastNumber() const { return FLastNumber; }
    const QString &LastNumberFormat() const { return FLastNumberFormat; }
    TTypeNumber LastType() const { return FLastType; }

private:
    void SetPhone(const QString &Num);

    QObject *FOwner;
    bool FAutoAdjust;
    int FLengthDDI;
    int FLengthDDD;
    int FLengthPhone;
    bool FAllowOneDigitMore;
    int FDDIDefault;

    QDateTime FLastAdjustDt;
    QString FLastAdjuste;
    QString FLastDDI;
    QString FLastDDD;
    QString FLastNumber;
    QString FLastNumberFormat;
    TTypeNumber FLastType = TypUndefined;
};
