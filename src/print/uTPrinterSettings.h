#pragma once
// TPrinterSettings: the page settings of one print job (paper size, source, orientation, copies,
// margins, custom paper size) and how they reach the printer. The printer's device mode is the
// plain record TDevMode, read from and applied to a QPrinter; the settings dialog lives in the
// widgets library and is reached through DialogHook, the printer list through PrinterList.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;

// The members of a device mode these settings use, with their flags.
struct TDevMode {
    enum : quint32 {
        DM_ORIENTATION = 0x00000001,
        DM_PAPERSIZE = 0x00000002,
        DM_PAPERLENGTH = 0x00000004,
        DM_PAPERWIDTH = 0x00000008,
        DM_COPIES = 0x00000100,
        DM_DEFAULTSOURCE = 0x00000200,
    };
    quint32 dmFields = 0;
    qint16 dmOrientation = 1;   // 1 portrait, 2 landscape
    qint16 dmPaperSize = 0;     // paper code; 256 = user-defined size
    qint16 dmPaperLength = 0;   // tenths of a millimetre
    qint16 dmPaperWidth = 0;
    qint16 dmCopies = 1;
    qint16 dmDefaultSource = 7; // bin code
};

// The device mode of a printer: its page size code, orientation, copies and paper source.
TDevMode ReadDevMode(const QPrinter& printer);
// Applies the device mode to the printer: page size (by code, or 256 as width x length in tenths
// of a millimetre), copies, orientation and paper source.
void ApplyDevMode(const TDevMode& dm, QPrinter& printer);

class TPrinterSettings {
public:
    TPrinterSettings();
    ~TPrinterSettings();

    bool GetPrinterSettings();
    bool SetPrinterSettings(QPrinter& Fprinter);
    // The settings as applied to a device mode (what SetPrinterSettings hands the printer).
    void ApplyToDevMode(TDevMode& dm);
    int GetPaperSize();
    void SetPaperSize(int code);
    QString GetPaperSource();
    void SetPaperSource(const QString& psource);
    void LoadPrinterBins(const QString& PrinterName, const QString& PrinterPort);
    bool DoesBinNameExist(const QString& BinName) const;
    bool DoesBinCodeExist(quint16 BinCode) const;
    QString GetBinNameforBinCode(quint16 BinCode) const;
    quint16 GetBinCodeforBinName(const QString& BinName) const;

    QStringList SlPaperSizeValue;
    QStringList SlPaperSizeName;
    bool OkClicked = false;
    QStringList PrintersSL;
    QString Size;
    QString Source;
    QString Orientation;
    float Left = 0, Top = 0, Bottom = 0, Right = 0;
    int NoOfCopies = 0;
    double CustomPaperWidth = 0, CustomPaperLength = 0;
    bool ShowPrinterDialog = false;
    QString DevName;
    QString DialogCaption;
    QStringList FPrinterBinNames;
    QList<quint16> FPrinterBinCodes;

    // The current printer whose device mode the direct paper calls use (the program's printer
    // when unset), and the device mode they work on.
    QPrinter* CurrentPrinter = nullptr;
    TDevMode CurrentDevMode;

    // The names of the installed printers; the default asks the print system.
    static std::function<QStringList()> PrinterList;
    // The bins (name, code) of a printer; the default gives the paper sources Qt knows.
    static std::function<QList<QPair<QString, quint16>>(const QString& printer)> PrinterBins;
    // The settings dialog; installed by the widgets library. Returns whether OK was pressed.
    static std::function<bool(TPrinterSettings&)> DialogHook;

    // The dialog's OK check: empty when the custom size is acceptable, else the message.
    static QString CheckCustomSize(double width, double length, bool& widthBad);

private:
    void LoadPaperSizes();
    QPrinter& Current();
    bool LockCurrent();
};
