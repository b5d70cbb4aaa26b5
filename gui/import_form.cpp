/*
 * Builds the three-page import wizard window and keeps it in step with a WizardModel, which holds
 * the state while the form only mirrors it. Each button or shortcut goes through a QAction whose
 * handler runs inside GuardHandler, calls a model step, then redraws through SyncFromModel and,
 * where combo histories may change, BoxesFromModel. Combo texts go back to the model through
 * BoxesToModel before a step that reads them. SetPanelText, ShowPassLabel, SetKeyText,
 * ProcessMessages and SetBusy serve the run's progress display, finding labels by object name in
 * panels_ and passLabels_. The constructor installs an application event filter, a model hook and
 * an exception hook, and the destructor removes all three.
 */
#include "gui/import_form.h"

#include "app/counter_rows.h"
#include "app/markup.h"
#include "app/run_controller.h"
#include "gui/exception_routing.h"
#include "gui/folder_dialog.h"
#include "gui/message_boxes.h"
#include "support/error_report.h"
#include "support/format_settings.h"
#include "support/logfile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace zbpv {

// Turns model markup into HTML for every rich-text label the form fills, such as the top info,
// hints and run headers.
QString MarkupText(const std::string& markup) {
    // The labels align their lines with blanks, so blanks are kept.
    return "<span style=\"white-space:pre\">" + QString::fromStdString(MarkupToHtml(markup)) + "</span>";
}

namespace {

// Used as the left, right and bottom margin of all three pages.
constexpr int kMargin = 15; // window edge to the buttons, as the form fits itself around btnClose01

// Rich text is set explicitly, so the span built by MarkupText is always read as HTML.
QLabel* MarkupLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    return label;
}

// Mirrors a QAction as a push button. A click triggers the action, and each changed() signal
// copies the action's enabled state and text back. Enabling an action in SyncFromModel therefore
// also updates every button built on it; actBack_ and actClose_ each back buttons on more than one
// page.
QPushButton* Button(QWidget* parent, const char* name, QAction* action) {
    auto* button = new QPushButton(action->text(), parent);
    button->setObjectName(name);
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button, [button, action] {
        button->setEnabled(action->isEnabled());
        button->setText(action->text());
    });
    return button;
}

// A boxed frame in the palette's tooltip colours. autoFillBackground is needed, or the Window
// colour set here would not be painted.
QFrame* HintPanel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    panel->setPalette(pal);
    return panel;
}

// A sunken, right-aligned label for one counter value. Its minimum width of 62 holds the column
// open while the numbers are still short.
QLabel* CounterPanel(QWidget* parent, const char* name) {
    auto* panel = new QLabel(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    panel->setMinimumWidth(62);
    panel->setMargin(1);
    return panel;
}

} // namespace

// With no prompts given, the form creates a QtUserPrompts parented to itself and owns it. A
// prompts object from the caller is used as is and has to outlive the form.
TfrmImport::TfrmImport(WizardModel& model, RunController& run, UserPrompts* prompts, QWidget* parent)
    : QWidget(parent), model_(model), run_(run) {
    if (!prompts) {
        ownPrompts_ = std::make_unique<QtUserPrompts>(this);
        prompts = ownPrompts_.get();
    }
    prompts_ = prompts;
    // The counters are handed this form, and the model's run passes them on to StartImport and
    // HandleKey.
    counters_ = std::make_unique<ImportCounters>(*this, GlobalFormatSettings().thousandSeparator);
    // A replaceable member: BrowsePath always calls through it, so the folder choice can be
    // swapped without touching the button handlers.
    BrowseFolder = [](QWidget* owner, const QString& start) {
        return BrowseForFolder(owner, start);
    };

    setObjectName("frmImport");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(QFont("Tahoma", 8));

    // Each caption marks its mnemonic with &. The buttons created later copy these captions and
    // enabled states from the actions.
    actBack_ = MakeAction("actBack", "&Zurück", &TfrmImport::btnBack03Click);
    actNext01_ = MakeAction("actNext01", "&Weiter", &TfrmImport::btnNext01Click);
    actNext02_ = MakeAction("actNext02", "&Weiter", &TfrmImport::btnNext02Click);
    actClose_ = MakeAction("actClose", "S&chließen", &TfrmImport::btnClose03Click);
    actImport_ = MakeAction("actImport", "&Import starten", &TfrmImport::btnImportClick);
    actCheckPVLog_ =
        MakeAction("actCheckPVLog", "Postiverso-Import: Logfile prüfen", &TfrmImport::actCheckPVLogExecute);
    actCheckPVLog_->setToolTip(actCheckPVLog_->text());
    actCheckPVLog_->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L));
    actCheckPVLog_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // Added to the form itself, so Ctrl+Alt+L works on every page and not only while the import
    // page with its button is showing.
    addAction(actCheckPVLog_);

    // Page order matters: SyncFromModel uses model_.Page() directly as the stack index, so the
    // start, paths and import pages must stay at 0, 1 and 2.
    pctMain_ = new QStackedWidget(this);
    pctMain_->setObjectName("pctMain");
    pctMain_->addWidget(BuildStartPage());
    pctMain_->addWidget(BuildPathsPage());
    pctMain_->addWidget(BuildImportPage());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pctMain_);

    // FormCreate
    model_.Create(cbxCache_->isChecked());
    // The model is created with the cache box's state, which exists only after BuildImportPage.
    // From here on each model state change redraws the form, and the destructor clears the hook
    // because it captures this.
    model_.OnStateChanged = [this] {
        SyncFromModel();
    };
    // A debug log is attached only when the model names a file. The shared_ptr keeps the log alive
    // for as long as the counters hold the lambda.
    if (model_.DebugLogFile) {
        auto log = std::make_shared<TosLogfile>(model_.DebugLogFile->string());
        counters_->DebugLog = [log](const std::string& line) {
            log->Add(line);
        };
    }
    // The exception reporter asks the form for the running step and the key before it shows an error.
    if ((manager_ = TExceptionManager::Instance())) {
        // The message is rewritten in place by the model, which adds the current key text.
        manager_->SetOnException([this](void*, const std::exception&, std::string& message) {
            message = AppendExceptionContext(message);
        });
    }
    qApp->installEventFilter(this); // key preview: the form sees key presses before its controls
    // Histories first, then the rest of the state, then the size, because FitWindow measures size
    // hints that depend on the texts just filled in.
    BoxesFromModel();
    SyncFromModel();
    FitWindow();
}

// Undoes the three hooks of the constructor, since each refers to this form. The exception hook is
// cleared only while the same manager is still current, so a hook set by a newer manager is left
// in place.
TfrmImport::~TfrmImport() {
    qApp->removeEventFilter(this);
    if (manager_ && manager_ == TExceptionManager::Instance()) {
        manager_->SetOnException(nullptr);
    }
    model_.OnStateChanged = nullptr;
}

// Every action handler runs inside GuardHandler with this form as owner. The pointer-to-member
// lets one helper serve all handlers, including the browse buttons created by makeRow.
QAction* TfrmImport::MakeAction(const char* name, const QString& caption, void (TfrmImport::*handler)()) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this,
            [this, handler] { GuardHandler(this, [&] { (this->*handler)(); }); });
    return action;
}

// Start page: the top info, the two selection boxes, an info line, a hint panel and the Next and
// Close buttons.
QWidget* TfrmImport::BuildStartPage() {
    auto* page = new QWidget;
    page->setObjectName("tshVBPVImportStart");
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(kMargin, 12, kMargin, kMargin);

    lblTopInfo_ = MarkupLabel(page, "lblTopInfo");
    v->addWidget(lblTopInfo_);
    v->addSpacing(8);

    auto* gbx = new QGroupBox("Bitte wählen Sie, welche Daten Sie übernehmen möchten:", page);
    gbx->setObjectName("gbxImport");
    auto* g = new QVBoxLayout(gbx);
    cbxPvImport_ = new QCheckBox(gbx);
    cbxPvImport_->setObjectName("cbxPvImport");
    cbxPvImport_->setProperty("Tag", 16);
    cbxVBImport_ = new QCheckBox(gbx);
    cbxVBImport_->setObjectName("cbxVBImport");
    cbxVBImport_->setProperty("Tag", 1);
    // Both boxes share one handler, which sends both states to the model together.
    for (QCheckBox* c : {cbxPvImport_, cbxVBImport_}) {
        connect(c, &QCheckBox::clicked, this, [this] { GuardHandler(this, [this] { cbxPvImportClick(); }); });
        g->addWidget(c);
    }
    lblZBImportinfo_ = new QLabel(gbx);
    lblZBImportinfo_->setObjectName("lblZBImportinfo");
    lblZBImportinfo_->setContentsMargins(20, 0, 0, 0);
    g->addWidget(lblZBImportinfo_);
    g->addStretch();
    panFirstHint_ = HintPanel(gbx, "panFirstHint");
    auto* h = new QHBoxLayout(panFirstHint_);
    h->setContentsMargins(6, 4, 6, 4);
    lblFirstHint_ = MarkupLabel(panFirstHint_, "lblFirstHint");
    h->addWidget(lblFirstHint_);
    // Starts hidden; SyncFromModel shows it whenever model_.FirstHintVisible() is true.
    panFirstHint_->hide();
    g->addWidget(panFirstHint_);
    v->addWidget(gbx, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button(page, "btnNext01", actNext01_));
    btnClose01_ = Button(page, "btnClose01", actClose_);
    buttons->addWidget(btnClose01_);
    v->addSpacing(8);
    v->addLayout(buttons);
    return page;
}

// Each makeRow call registers its combo in combos_ and the row's widgets in pathRows_, both keyed
// by WizardBox. SyncFromModel hides whole rows through pathRows_.
QWidget* TfrmImport::BuildPathsPage() {
    auto* page = new QWidget;
    page->setObjectName("tshAuswahl");
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(kMargin, 12, kMargin, kMargin);

    lblDirChoice_ = new QLabel(page);
    lblDirChoice_->setObjectName("lblDirChoice");
    QFont bold = lblDirChoice_->font();
    bold.setBold(true);
    lblDirChoice_->setFont(bold);
    v->addWidget(lblDirChoice_);
    v->addSpacing(8);

    auto makeRow = [&](QGridLayout* grid, int row, WizardBox box, const char* caption, const char* buttonName,
                       void (TfrmImport::*handler)(), const char* actionName) {
        auto* label = new QLabel(QString::fromUtf8(caption), grid->parentWidget());
        // Skips the first three characters of the combo's name, so a combo named xyzDataPath gives
        // a label named lblDataPath.
        label->setObjectName(QString("lbl") + (BoxObjectName(box) + 3));
        auto* combo = new QComboBox(grid->parentWidget());
        combo->setObjectName(BoxObjectName(box));
        combo->setEditable(true);
        // Editable, but typing never adds items. The lists come only from the model histories
        // through BoxesFromModel.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMaxVisibleItems(15);
        combo->setMinimumContentsLength(20);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        label->setBuddy(combo);
        grid->addWidget(label, row, 0);
        grid->addWidget(combo, row, 1);
        combos_[static_cast<int>(box)] = combo;
        QList<QWidget*> widgets{label, combo};
        // A row without a button name, as for the DB server, gets no browse button, so its widget
        // list holds only the label and the combo.
        if (buttonName) {
            QAction* action = MakeAction(actionName, QString(), handler);
            action->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
            auto* button = new QToolButton(grid->parentWidget());
            button->setObjectName(buttonName);
            button->setDefaultAction(action);
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            grid->addWidget(button, row, 2);
            widgets << button;
        }
        pathRows_[static_cast<int>(box)] = widgets;
    };

    gbxPaths_ = new QGroupBox("Quelle", page);
    gbxPaths_->setObjectName("gbxPaths");
    auto* paths = new QGridLayout(gbxPaths_);
    paths->setVerticalSpacing(3);
    paths->setColumnStretch(1, 1);
    makeRow(paths, 0, WizardBox::DataPath, "&Daten-Pfad", "btnDataPath", &TfrmImport::btnDataPathClick,
            "actDataPath");
    makeRow(paths, 1, WizardBox::MailDataPath, "&Maildaten-Pfad", "btnMailDataPath",
            &TfrmImport::btnMailDataPathClick, "actMailDataPath");
    makeRow(paths, 2, WizardBox::UserPath, "&User-Pfad", "btnUserPath", &TfrmImport::btnUserPathClick,
            "actUserPath");
    makeRow(paths, 3, WizardBox::FormPath, "&Formular-Pfad", "btnFormPath", &TfrmImport::btnFormPathClick,
            "actFormPath");
    v->addWidget(gbxPaths_);

    auto* gbxZiel = new QGroupBox("Ziel", page);
    gbxZiel->setObjectName("gbxZiel");
    auto* target = new QGridLayout(gbxZiel);
    target->setVerticalSpacing(3);
    target->setColumnStretch(1, 1);
    makeRow(target, 0, WizardBox::DBServer, "DB-&Server", nullptr, nullptr, nullptr);
    makeRow(target, 1, WizardBox::DBName, "DB-&Name", "btnDBName", &TfrmImport::btnDBNameClick, "actDBName");
    v->addWidget(gbxZiel);
    v->addStretch();

    auto* panImportHint = HintPanel(page, "panImportHint");
    auto* h = new QHBoxLayout(panImportHint);
    h->setContentsMargins(6, 4, 6, 4);
    lblImportHint_ = MarkupLabel(panImportHint, "lblImportHint");
    h->addWidget(lblImportHint_);
    v->addWidget(panImportHint);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button(page, "btnBack02", actBack_));
    buttons->addWidget(Button(page, "btnNext02", actNext02_));
    buttons->addWidget(Button(page, "btnClose02", actClose_));
    v->addSpacing(8);
    v->addLayout(buttons);
    return page;
}

// Import page: a two-part header, two counter grids filled from CounterRows(), the current key
// line, the cache box and the run buttons.
QWidget* TfrmImport::BuildImportPage() {
    auto* page = new QWidget;
    page->setObjectName("tshImportBillora");
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(kMargin, 8, kMargin, kMargin);
    v->setSpacing(4);

    auto* header = new QFrame(page);
    header->setObjectName("panHeader");
    header->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* hh = new QHBoxLayout(header);
    hh->setContentsMargins(6, 3, 6, 3);
    hh->setSpacing(0); // lblHeader2 starts at the right edge of lblHeader1
    lblHeader1_ = MarkupLabel(header, "lblHeader1");
    lblHeader2_ = MarkupLabel(header, "lblHeader2");
    lblHeader1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblHeader2_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hh->addWidget(lblHeader1_);
    hh->addWidget(lblHeader2_, 1);
    v->addWidget(header);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(18);
    // CounterRow::column picks the grid, so it must be 0 or 1.
    QGridLayout* grids[2];
    for (int c = 0; c < 2; ++c) {
        grids[c] = new QGridLayout;
        grids[c]->setVerticalSpacing(1);
        grids[c]->setHorizontalSpacing(4);
        grids[c]->setColumnStretch(0, 1);
        // Room for the second-pass labels, which appear only during the run.
        grids[c]->setColumnMinimumWidth(1, QFontMetrics(font()).horizontalAdvance("2. Lauf") + 4);
        int col = 0;
        // Four bold headings per grid; the empty second one stands over the column of second-pass
        // labels.
        for (const char* heading : {"Datenbank", "", "Bearbeitet", "Gesamtanzahl"}) {
            auto* label = new QLabel(QString::fromUtf8(heading), page);
            QFont f = label->font();
            f.setBold(true);
            label->setFont(f);
            grids[c]->addWidget(label, 0, col++);
        }
        columns->addLayout(grids[c], 1);
    }
    // Row 0 holds the headings, so counters start at row 1. rows[c] ends as the first free row of
    // its grid.
    int rows[2] = {1, 1};
    for (const CounterRow& row : CounterRows()) {
        QGridLayout* grid = grids[row.column];
        int r = rows[row.column]++;
        auto* caption = new QLabel(QString::fromUtf8(row.caption), page);
        // Same three-character swap as on the paths page: a panel named panXyz gets a caption
        // label named lblXyz.
        caption->setObjectName(QString("lbl") + (row.panel + 3));
        grid->addWidget(caption, r, 0);
        // An empty passLabel means the row has no second-pass label. The pointer itself is always
        // dereferenced, so it must not be null.
        if (*row.passLabel) {
            auto* pass =
                new QLabel(std::string_view(row.passLabel) == "lblEMail2ndRun" ? "2.Lauf" : "2. Lauf", page);
            pass->setObjectName(row.passLabel);
            QPalette pal = pass->palette();
            pal.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
            pass->setPalette(pal);
            pass->hide();
            passLabels_[row.passLabel] = pass;
            grid->addWidget(pass, r, 1);
        }
        QLabel* count = CounterPanel(page, row.panel);
        panels_[row.panel] = count;
        grid->addWidget(count, r, 2);
        // Same rule for totals: an empty name means no total panel in column 3.
        if (*row.total) {
            QLabel* total = CounterPanel(page, row.total);
            panels_[row.total] = total;
            grid->addWidget(total, r, 3);
        }
    }
    for (int c = 0; c < 2; ++c) {
        grids[c]->setRowStretch(rows[c], 1); // both columns start at the top, row by row level
    }
    v->addLayout(columns);

    auto* key = new QFrame(page);
    key->setObjectName("panKeyProgress");
    key->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* kh = new QHBoxLayout(key);
    kh->setContentsMargins(2, 2, 2, 2);
    kh->setSpacing(0);
    auto* keyCaption = new QLabel(" Eingelesener Datensatz: ", key);
    keyCaption->setObjectName("lblSchluesselwert");
    lblKeyValue_ = new QLabel(key);
    lblKeyValue_->setObjectName("lblKeyValue");
    kh->addWidget(keyCaption);
    kh->addWidget(lblKeyValue_, 1);
    v->addWidget(key);

    auto* bottom = new QHBoxLayout;
    cbxCache_ = new QCheckBox("&Beschleunigung durch Speichercache", page);
    cbxCache_->setObjectName("cbxCache");
    cbxCache_->setChecked(true);
    // Toggling updates the model at once. The later setChecked(model_.UseCache()) in SyncFromModel
    // then normally finds the same state and emits nothing.
    connect(cbxCache_, &QCheckBox::toggled, this, [this](bool on) { model_.SetUseCache(on); });
    bottom->addWidget(cbxCache_);
    auto* logButton = new QToolButton(page);
    logButton->setObjectName("btnCheckPVLog");
    logButton->setDefaultAction(actCheckPVLog_);
    logButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    logButton->setAutoRaise(true); // flat
    bottom->addWidget(logButton);
    bottom->addStretch();
    bottom->addWidget(Button(page, "btnBack03", actBack_));
    bottom->addWidget(Button(page, "btnImport", actImport_));
    bottom->addWidget(Button(page, "btnClose03", actClose_));
    v->addSpacing(4);
    v->addLayout(bottom);

    // The text edit is a hidden child of the page and is not placed in any layout.
    richEdit_ = new QTextEdit(page);
    richEdit_->setObjectName("RichEdit");
    richEdit_->hide();
    return page;
}

void TfrmImport::FitWindow() {
    // The design size, or more when this platform's fonts need it; never smaller than that.
    QSize hint = minimumSizeHint().expandedTo(sizeHint());
    // Each page's hint is taken, so the window fits the largest of the three pages and not only
    // the current one.
    for (int i = 0; i < pctMain_->count(); ++i) {
        hint = hint.expandedTo(pctMain_->widget(i)->sizeHint());
    }
    // The 578×444 floor applies after the hints. For example, hints of 540×470 give 578×470, which
    // also becomes the minimum size.
    QSize size = hint.expandedTo(QSize(578, 444));
    setMinimumSize(size);
    resize(size);
}

// Centres the window in its screen's available area on the first show only. Later show events keep
// whatever position the window has.
void TfrmImport::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!centred_) {
        centred_ = true;
        if (QScreen* screen = this->screen()) {
            QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
}

// Returns null for a box that no makeRow call registered.
QComboBox* TfrmImport::Combo(WizardBox box) const {
    return combos_.value(static_cast<int>(box));
}

// Every box in AllWizardBoxes needs a registered combo here. Runs before each model step that
// reads the paths, so typed text is not lost.
void TfrmImport::BoxesToModel() {
    for (WizardBox box : AllWizardBoxes) {
        model_.Boxes()[box].text = Combo(box)->currentText().toStdString();
    }
}

// Rebuilds each combo's list from the model history, then restores the model text. Signals are
// blocked while clearing and refilling, and setEditText comes last because clear() also empties
// the edit text.
void TfrmImport::BoxesFromModel() {
    for (WizardBox box : AllWizardBoxes) {
        QComboBox* combo = Combo(box);
        const HistoryCombo& h = model_.Boxes()[box];
        QStringList items;
        for (const std::string& item : h.items) {
            items << QString::fromStdString(item);
        }
        combo->blockSignals(true);
        combo->clear();
        combo->addItems(items);
        combo->setEditText(QString::fromStdString(h.text));
        combo->blockSignals(false);
    }
}

// Pushes the whole model state into the widgets, page by page, and selects the page last so the
// new page is already filled when it appears. Combo histories are left to BoxesFromModel.
void TfrmImport::SyncFromModel() {
    setWindowTitle(QString::fromStdString(model_.WindowCaption()));
    lblTopInfo_->setText(MarkupText(model_.TopInfo()));
    cbxPvImport_->setText(QString::fromStdString(model_.PvImportCaption()));
    cbxVBImport_->setText(QString::fromStdString(model_.VbImportCaption()));
    // setChecked emits toggled but not clicked, so this does not re-enter cbxPvImportClick.
    cbxPvImport_->setChecked(model_.PvImportChecked());
    cbxVBImport_->setChecked(model_.VbImportChecked());
    lblZBImportinfo_->setText(QString::fromStdString(model_.ZbImportInfo()));
    lblFirstHint_->setText(MarkupText(model_.FirstHintText()));
    panFirstHint_->setVisible(model_.FirstHintVisible());
    actNext01_->setEnabled(model_.Next01Enabled());

    lblDirChoice_->setText(QString::fromStdString(model_.DirChoice()));
    gbxPaths_->setTitle(QString::fromStdString(model_.PathsGroupCaption()));
    // Every widget of the row is hidden, including its label and browse button.
    for (QWidget* w : pathRows_.value(static_cast<int>(WizardBox::MailDataPath))) {
        w->setVisible(model_.MailDataRowVisible());
    }
    for (QWidget* w : pathRows_.value(static_cast<int>(WizardBox::UserPath))) {
        w->setVisible(model_.UserRowVisible());
    }
    lblImportHint_->setText(MarkupText(model_.ImportHintText()));

    lblHeader1_->setText(MarkupText(model_.Header1()));
    lblHeader2_->setText(MarkupText(model_.Header2()));
    const WizardActions& actions = model_.Actions();
    actBack_->setEnabled(actions.back);
    actImport_->setEnabled(actions.import);
    actCheckPVLog_->setEnabled(actions.checkPvLog);
    cbxCache_->setEnabled(actions.cache);
    cbxCache_->setChecked(model_.UseCache());
    pctMain_->setCurrentIndex(static_cast<int>(model_.Page()));
}

// The model takes both states together, and SyncFromModel then redraws both boxes from the model's
// values.
void TfrmImport::cbxPvImportClick() {
    model_.SetSelection(cbxPvImport_->isChecked(), cbxVBImport_->isChecked());
    SyncFromModel();
}

// A refused step only beeps and leaves the form unchanged. On success the combo histories are
// loaded before the paths page is shown.
void TfrmImport::btnNext01Click() {
    if (!model_.Next01()) {
        QApplication::beep();
        return;
    }
    BoxesFromModel();
    SyncFromModel();
}

// A failure with an empty message means the password question was cancelled. A failure with a
// message names the combo to focus; focus is set before the error box and again after it, since
// the box takes focus while it runs.
void TfrmImport::btnNext02Click() {
    BoxesToModel();
    auto failure = model_.Next02([this](const std::string& text) { return prompts_->AskPassword(text); });
    BoxesFromModel(); // the normalised texts
    if (failure && failure->message.empty()) {
        return; // the password question was cancelled: stay on the page
    }
    if (failure) {
        QComboBox* combo = Combo(failure->focus);
        combo->setFocus();
        prompts_->ShowError(failure->message);
        combo->setFocus();
        return;
    }
    SyncFromModel();
}

// The current combo texts are saved to the model before going back, so they reappear when the user
// returns.
void TfrmImport::btnBack03Click() {
    BoxesToModel();
    model_.Back();
    SyncFromModel();
}

// Closing the form also ends the event loop, so the program exits even if other top-level windows
// are open.
void TfrmImport::btnClose03Click() {
    close();
    QCoreApplication::quit();
}

void TfrmImport::btnImportClick() {
    model_.SetUseCache(cbxCache_->isChecked());
    // Resync redraws histories and state in its destructor, so the form is refreshed after
    // StartImport whether it returns or throws; an exception then carries on to GuardHandler.
    struct Resync {
        TfrmImport* form;
        ~Resync() {
            form->BoxesFromModel(); // the histories after SaveOptions
            form->SyncFromModel();
        }
    } resync{this};
    model_.StartImport(run_, *counters_, *prompts_);
}

// Whatever BrowseFolder returns, even an empty string, becomes the combo's edit text.
void TfrmImport::BrowsePath(WizardBox box) {
    QComboBox* combo = Combo(box);
    combo->setEditText(BrowseFolder(this, combo->currentText()));
}

void TfrmImport::btnDataPathClick() {
    BrowsePath(WizardBox::DataPath);
}
void TfrmImport::btnMailDataPathClick() {
    BrowsePath(WizardBox::MailDataPath);
}
void TfrmImport::btnUserPathClick() {
    BrowsePath(WizardBox::UserPath);
}
void TfrmImport::btnFormPathClick() {
    BrowsePath(WizardBox::FormPath);
}

// The caller owns the returned dialog. With an empty combo only the suffix is preselected, so the
// file-name field shows .fdb.
QFileDialog* TfrmImport::CreateDBNameDialog() {
    auto* dialog = new QFileDialog(this, "Datenbankauswahl");
    dialog->setObjectName("odDBName");
    dialog->setNameFilter("Firebird Datenbanken (*.fdb)");
    dialog->setDefaultSuffix("fdb");
    dialog->setFileMode(QFileDialog::ExistingFile); // path and file must exist
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setSizeGripEnabled(true);
    QString current = Combo(WizardBox::DBName)->currentText();
    dialog->selectFile(current.isEmpty() ? ".fdb" : current);
    return dialog;
}

// unique_ptr deletes the dialog after exec. The combo changes only when the dialog is accepted
// with at least one selected file.
void TfrmImport::btnDBNameClick() {
    std::unique_ptr<QFileDialog> dialog(CreateDBNameDialog());
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        Combo(WizardBox::DBName)->setEditText(dialog->selectedFiles().first());
    }
}

void TfrmImport::actCheckPVLogExecute() {
    model_.CheckPvLog(run_, *prompts_);
}

// Called from the exception hook. It passes the key shown in lblKeyValue_ to the model, which adds
// it to the message.
std::string TfrmImport::AppendExceptionContext(std::string_view message) const {
    return model_.AppendExceptionContext(message, KeyText());
}

// Sees every key press in the application, but only presses aimed at this form or a child of it,
// while it is the active window, are looked at. Only Ctrl+Shift+Alt+S is handled, and it is
// swallowed only when the model reports that it took the key.
bool TfrmImport::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (widget == this || isAncestorOf(widget)) && isActiveWindow()) {
            auto* key = static_cast<QKeyEvent*>(event);
            // The keypad flag is ignored, so only Ctrl, Shift and Alt decide the match.
            Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if (key->key() == Qt::Key_S &&
                mods == (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) {
                bool taken = false;
                GuardHandler(this, [&] {
                    // The form is redrawn even when HandleKey throws, before GuardHandler sees the
                    // exception.
                    struct Resync {
                        TfrmImport* form;
                        ~Resync() { form->SyncFromModel(); }
                    } resync{this};
                    taken = model_.HandleKey('S', true, true, true, run_, *counters_, *prompts_);
                });
                if (taken) {
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Unknown panel names are ignored. repaint() draws at once, because during a long run the event
// loop only gets a turn through ProcessMessages.
void TfrmImport::SetPanelText(std::string_view panel, std::string_view text) {
    if (QLabel* label =
            panels_.value(QString::fromUtf8(panel.data(), static_cast<qsizetype>(panel.size())))) {
        label->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        label->repaint();
    }
}

// An unknown panel gives an empty string.
std::string TfrmImport::PanelText(std::string_view panel) const {
    QLabel* label = panels_.value(QString::fromUtf8(panel.data(), static_cast<qsizetype>(panel.size())));
    return label ? label->text().toStdString() : std::string();
}

// Shows a pass label only the first time, and draws it at once for the same reason as
// SetPanelText.
void TfrmImport::ShowPassLabel(std::string_view name) {
    QLabel* label = passLabels_.value(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (label && label->isHidden()) {
        label->show();
        label->repaint();
    }
}

void TfrmImport::SetKeyText(std::string_view key) {
    lblKeyValue_->setText(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    lblKeyValue_->repaint();
}

std::string TfrmImport::KeyText() const {
    return lblKeyValue_->text().toStdString();
}

// Lets queued events, including input and repaints, be handled in the middle of a long import.
void TfrmImport::ProcessMessages() {
    QCoreApplication::processEvents();
}

// Calls must pair up: the override cursor is a stack, so each SetBusy(true) needs one
// SetBusy(false).
void TfrmImport::SetBusy(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

} // namespace zbpv
