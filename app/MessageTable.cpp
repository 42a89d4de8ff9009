/*
 * Holds the Russian and English text table and the current language. Both MessageText overloads
 * convert the chosen UTF-8 entry to a QString on every call.
 */
#include "app/MessageTable.h"

const std::array<std::array<const char*, 2>, MessageCount> MessageTable = {{
    {"Чтение параметров...", "Parameters Read..."},
    {"Чтение результатов...", "Results Read..."},
    {"Ошибка связи", "Link Error"},
    {"Чтение образа экрана...", "Screenshot reading..."},
    {"Образ экрана считан", "Screenshot readed"},
    {"Считано записей: ", "Records loaded: "},
    {"Архив пуст", "Archive empty"},
    {"Измеренные значения плотности", "Measured density values"},
    {"Дата", "Date"},
    {"Время", "Time"},
    {"Материал", "Material"},
    {"Плотность, кг/м^3", "Density, kg/m^3"},
    {"Температура, °C", "Temperature, °C"},
    {"Проверьте подключение", "Check Connection"},
}};

std::uint8_t LanguageIndex = 0;

QString MessageText(TMessageId id) {
    return MessageText(id, LanguageIndex);
}

QString MessageText(TMessageId id, std::uint8_t language) {
    // Any language above 1 falls back to column 0, Russian, so MessageText(TextDate, 5) gives
    // "Дата".
    return QString::fromUtf8(MessageTable[id][language > 1 ? 0 : language]);
}
