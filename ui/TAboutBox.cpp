/*
 * Builds the About dialog by hand at fixed positions: a raised panel of labels, a logo and an OK
 * button. The logo and three address labels act as links through the dialog's event filter. A
 * left-button release on them sends a mailto address or the maker's site to the desktop. The
 * constructor sets starting texts and FormCreate puts in the caption and title, but a caller may
 * set other texts before showing the box. FitTexts therefore runs at show time and shrinks any
 * text that would overrun its room.
 */
#include "ui/TAboutBox.h"

#include "app/ApplicationTitle.h"
#include "platform/widgets/Desktop.h"
#include "ui/TextRoom.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

// The maker is fictional; its addresses are under the reserved example domain.
const QString TAboutBox::MakerSite = QStringLiteral("http://www.example.com/");

namespace {

QLabel* Label(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    // The label is sized to the text given here. A later setText does not resize it unless the
    // caller adjusts it again.
    label->adjustSize();
    return label;
}

// Blue, underlined, a hand cursor: a link the user clicks.
void MakeLink(QLabel* label, const QString& hint) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(hint);
}

}  // namespace

TAboutBox::TAboutBox(Desktop& desktop, QWidget* parent) : QDialog(parent), desktop_(desktop) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе..."));
    setFixedSize(306, 269);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setGeometry(8, 8, 289, 201);

    const QString siteHint = QStringLiteral("Открыть сайт производителя");
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 16, 74, 45);
    Image1->setScaledContents(true);
    Image1->setPixmap(QIcon(QStringLiteral(":/icons/vel.svg")).pixmap(74, 45));
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->setToolTip(siteHint);

    ProductName = Label(Panel1, "ProductName", QStringLiteral("Product Name"), 88, 16);
    Version = Label(Panel1, "Version", QStringLiteral("Version"), 88, 40);
    txtCopyright = Label(Panel1, "txtCopyright", QStringLiteral("ООО «Пример-Прибор», г. Примерск"), 8, 72);
    txtCopyright->setFixedSize(178, 17);
    LabelFax = Label(Panel1, "LabelFax", QStringLiteral("тел./факс."), 8, 96);
    Comments = Label(Panel1, "Comments", QStringLiteral("(000) 000-00-00, 000-00-01"), 72, 96);
    Comments->setWordWrap(true);
    Comments->setFixedSize(96, 39);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelMulti = Label(Panel1, "LabelMulti", QStringLiteral("(многоканальный)"), 168, 96);
    LabelSite = Label(Panel1, "LabelSite", QStringLiteral("Сайт:"), 40, 144);
    LabelWWW = Label(Panel1, "LabelWWW", QStringLiteral("www.example.com"), 162, 144);
    MakeLink(LabelWWW, siteHint);
    LabelInfo = Label(Panel1, "LabelInfo", QStringLiteral("Общие вопросы:"), 40, 160);
    LabelEMail = Label(Panel1, "LabelEMail", QStringLiteral("info@example.com"), 162, 160);
    MakeLink(LabelEMail, QStringLiteral("Написать письмо"));
    LabelTech = Label(Panel1, "LabelTech", QStringLiteral("Техподдержка:"), 40, 176);
    Label1 = Label(Panel1, "Label1", QStringLiteral("support@example.com"), 162, 176);
    MakeLink(Label1, QStringLiteral("Написать письмо"));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(120, 228, 82, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // A label takes no clicks of its own. The filter on these four widgets is what makes them open
    // something.
    for (QLabel* link : {Image1, LabelWWW, LabelEMail, Label1})
        link->installEventFilter(this);

    // Centred on the main window.
    if (parent)
        move(parent->geometry().center() - rect().center());
    // This runs last because it writes into ProductName, which must exist by then.
    FormCreate();
}

void TAboutBox::FitTexts() {
    // Each text in the room its place leaves, up to the next text on its
    // line or the panel's inner edge.
    const int edge = Panel1->contentsRect().right() - 2;
    // For a label with a neighbour on its line, the room ends 4 pixels before that neighbour.
    // LabelSite at x 40 with LabelWWW at 162 gets 162 − 4 − 40 = 118 pixels.
    const struct {
        QLabel* label;
        int right;
    } rooms[] = {
        {ProductName, edge},  {Version, edge},    {txtCopyright, edge}, {LabelFax, Comments->x() - 4},
        {LabelMulti, edge},   {LabelSite, LabelWWW->x() - 4}, {LabelInfo, LabelEMail->x() - 4},
        {LabelTech, Label1->x() - 4}, {LabelWWW, edge}, {LabelEMail, edge}, {Label1, edge},
    };
    for (const auto& room : rooms)
        FitLabel(*room.label, room.right - room.label->x());
}

void TAboutBox::showEvent(QShowEvent* event) {
    // Fitting comes before the base handling, so texts set after construction are fitted before
    // the first paint.
    FitTexts();
    QDialog::showEvent(event);
}

void TAboutBox::FormCreate() {
    setWindowTitle(QStringLiteral("О программе ") +
                   QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    ProductName->setText(ApplicationTitle());
    ProductName->adjustSize();
}

void TAboutBox::LabelEMailClick(QLabel* label) {
    // The address is the label's own text, so each e-mail label opens a message to the address it
    // shows.
    desktop_.OpenUrl(QUrl(QStringLiteral("mailto:") + label->text()));
}

void TAboutBox::LabelWWWClick() {
    desktop_.OpenUrl(QUrl(MakerSite));
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Returning true consumes the release once the link has been opened.
        if (watched == LabelEMail || watched == Label1) {
            LabelEMailClick(static_cast<QLabel*>(watched));
            return true;
        }
        if (watched == LabelWWW || watched == Image1) {
            LabelWWWClick();
            return true;
        }
    }
    // Other events and buttons, and widgets outside the four links, take their usual path.
    return QDialog::eventFilter(watched, event);
}
