#pragma once
// The parameter file (*.EEP): a meter's calculation parameters in a Windows INI file, kept to
// compare them or to copy them into another meter of the same model.
//
//   [EEPROM]
//   PAR_0=1
//   PAR_28=128
//   PAR_32=3,0
//
// Keys PAR_n for the parameters 0..6 and 26..116 that hold a value; 7..25 do not exist in the
// meter and 117 (the shunting threshold) is written only on its own, so neither is stored.
// One-byte parameters and flag bytes are whole numbers; the others the parameter table's text
// (ParameterValueText: "0.0####" in the user's locale, more decimals where the float needs
// them), so a value saved and loaded again is the same 32-bit float.
//
// Saving updates an existing file key by key (other sections and keys stay) and removes the
// PAR_n keys of parameters that hold no value. Loading accepts either decimal separator, skips
// texts that are no number and refuses values the parameter cannot take; nothing is sent to a
// meter. A file saved from another model of meter (parameter 0, the model number, or 31, the
// submodel, differs from the value held for the meter) is reported, with both values, so that
// the caller can ask before loading it.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace zef {

class IniDocument;
class TVD5Y;

inline const QString kParameterFileSection = QStringLiteral("EEPROM");

// Whether parameter `index` is stored in a parameter file (0..6 and 26..116).
bool IsParameterFileIndex(int index);
// The key of parameter `index`: "PAR_" and the index.
QString ParameterFileKey(int index);
// The text stored for a value of parameter `index`.
QString ParameterFileText(int index, double value);

// Puts the model's parameters into the document: sets the key of every parameter that holds
// a value and removes the others (and any key PAR_7..PAR_25 or PAR_117 found there).
void StoreParameters(IniDocument &document, const TVD5Y &model);
// Updates (or creates) the file so; false with the reason when it cannot be written.
bool SaveParameterFile(const QString &path, const TVD5Y &model, QString *error);

// What a parameter file holds.
struct ParameterFileContent {
    QMap<int, double> values;  // by index: every value that converted and passed its check
    QStringList refused;       // a message per value the parameter cannot take
    int skipped = 0;           // keys whose text is no number
    QString problem;           // why nothing was read (a missing or unreadable file)

    bool ok() const { return problem.isEmpty(); }
};

ParameterFileContent ReadParameters(const IniDocument &document);
ParameterFileContent ReadParameterFile(const QString &path);

// A parameter that tells the meter's model, held for the meter and found in the file with
// another value.
struct ParameterModelClash {
    int index;      // 0 (model number) or 31 (submodel)
    double held;    // the value held for the meter
    double inFile;  // the value in the file
};
// The clashes of the file with the meter; none when the model holds neither value.
QList<ParameterModelClash> ParameterModelClashes(const TVD5Y &model, const ParameterFileContent &content);
// One line per clash: "Параметр 0 «Номер модели устройства»: в приборе 1, в файле 2".
QString ParameterModelClashText(const QList<ParameterModelClash> &clashes);

// Holds the file's values in the model (as loaded, not sent). Returns the indexes held.
QList<int> HoldParameterFile(TVD5Y &model, const ParameterFileContent &content);

} // namespace zef
