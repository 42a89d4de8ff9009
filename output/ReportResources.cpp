/*
 * Loads a report template from the program's Qt resources and throws std::logic_error when the
 * file is missing or its reading is refused.
 */
#include "output/ReportResources.h"

#include "report/TemplateFile.h"

#include <QFile>

#include <stdexcept>
#include <string>

// Out of any namespace, as the resource's own registration is.
static void RegisterReportResources() {
    // Registers the compiled resource named "report", so the ":/report/" paths resolve; this runs
    // before each load.
    Q_INIT_RESOURCE(report);
}

ReportTemplate LoadReportResource(const char* file) {
    RegisterReportResources();
    QFile json(QStringLiteral(":/report/") + QLatin1String(file));
    if (!json.open(QIODevice::ReadOnly))
        throw std::logic_error(std::string("the report template ") + file + " is not among the resources");
    const TemplateReading reading = ReadReportTemplate(json.readAll());
    if (!reading.report)
        throw std::logic_error(std::string("the report template ") + file +
                               " is refused: " + reading.error.toStdString());
    // Returns the parsed template by value, so each caller owns its copy.
    return *reading.report;
}
