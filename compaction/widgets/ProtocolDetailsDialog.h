#pragma once

#include "compaction/ProtocolDetails.h"

#include <QDialog>

class QLineEdit;

// The compaction protocol's title block as the user fills it: what the
// program cannot know. It opens with what was given last time.
class ProtocolDetailsDialog final : public QDialog {
    Q_OBJECT

public:
    explicit ProtocolDetailsDialog(const ProtocolDetails& details, QWidget* parent = nullptr);

    ProtocolDetails Details() const;

    QLineEdit* Object = nullptr;
    QLineEdit* Layer = nullptr;
    QLineEdit* TestDate = nullptr;
    QLineEdit* Technician = nullptr;
    QLineEdit* Checker = nullptr;
};
