#include "admin/security/FrmUsers.h"

#include "admin/ListColumns.h"
#include "admin/security/FrmLoginEdt.h"
#include "admin/security/FrmPerms.h"
#include "admin/security/FrmUserEdit.h"
#include "admin/security/SecurityRules.h"
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "ui_FrmUsers.h"
#include "workbench/catalog/ObjectTypes.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/DrawnOnce.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmList.h"
#include "workbench/shell/FrmWait.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/VarNull.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>

namespace
{

// The lists' tags, which F5 dispatches on.
enum ListTag { TagLogins = 4001, TagUsers = 4002, TagPerms = 4003, TagSrvRoles = 4004 };

// Seconds the permissions grid's statement may take.
constexpr int PermissionsTimeout = 300000;

// The images of the permissions grid: executables, views, other objects.
enum PermImage { PermImgOther = 8, PermImgExecutable = 9, PermImgView = 10 };

QString dateTimeText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    return QLocale().toString(value.toDateTime(), QLocale::ShortFormat);
}

void setFlag(QLineEdit *box, const QVariant &value)
{
    const FlagText flag = flagText(value);
    QFont font = box->font();
    font.setBold(flag.bold);
    box->setFont(font);
    box->setText(flag.text);
}

// A column of the current row, or an invalid value when the record set has no such column.
QVariant columnValue(const db::Recordset &rs, const QString &name)
{
    const int index = rs.fieldIndex(name);
    return index < 0 ? QVariant() : rs.value(index);
}

// The list's rows between begin and end of an update; the end runs also when a read fails.
template <typename F> void updating(QTreeWidget *list, F fill)
{
    list->setUpdatesEnabled(false);
    const auto done = qScopeGuard([list] { list->setUpdatesEnabled(true); });
    fill();
}

QIcon drawPermIcon(int image)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(60, 60, 60));
    switch (image) {
    case PermImgExecutable: // a gear-like disc
        p.setBrush(QColor(230, 170, 40));
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        break;
    case PermImgView: // a pane with a lens
        p.setBrush(QColor(120, 180, 230));
        p.drawRect(QRectF(2.5, 3.5, 11, 9));
        break;
    default: // a grid
        p.setBrush(QColor(245, 245, 245));
        p.drawRect(QRectF(2.5, 3.5, 11, 9));
        p.drawLine(QPointF(2.5, 7), QPointF(13.5, 7));
        p.drawLine(QPointF(7, 3.5), QPointF(7, 12.5));
        break;
    }
    return QIcon(pixmap);
}

QIcon permIcon(int image)
{
    return drawnOnce<QIcon>(image, [image] { return drawPermIcon(image); });
}

QIcon drawSecurityIcon(int image, bool denied)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(50, 50, 50));
    const auto person = [&p](qreal x, const QColor &colour) {
        p.setBrush(colour);
        p.drawEllipse(QRectF(x + 2, 1.5, 5, 5));
        p.drawRoundedRect(QRectF(x, 7.5, 9, 7), 3, 3);
    };
    switch (image) {
    case ImgUser:
        person(3.5, QColor(90, 140, 220));
        break;
    case ImgGroup:
        person(6, QColor(150, 190, 240));
        person(1, QColor(90, 140, 220));
        break;
    case ImgStandard:
        p.setBrush(QColor(240, 200, 60)); // a key
        p.drawEllipse(QRectF(1.5, 4.5, 7, 7));
        p.drawRect(QRectF(8, 7, 6.5, 2));
        break;
    case ImgFixedRole:
    default:
        p.setBrush(QColor(200, 90, 90)); // a shield
        p.drawRoundedRect(QRectF(3.5, 2.5, 9, 11), 2, 2);
        break;
    }
    if (denied) {
        p.setPen(QPen(QColor(200, 20, 20), 2));
        p.drawLine(QPointF(9, 9), QPointF(15, 15));
        p.drawLine(QPointF(15, 9), QPointF(9, 15));
    }
    return QIcon(pixmap);
}

} // namespace

QIcon securityIcon(int image, bool denied)
{
    return drawnOnce<QIcon>(image * 2 + int(denied),
                            [image, denied] { return drawSecurityIcon(image, denied); });
}

TFrmUsers::TFrmUsers(db::Connection &connection, QAction *launcher)
    : TToolWindow(QStringLiteral("Security"), launcher), ui(std::make_unique<Ui::TFrmUsers>()),
      m_connection(connection)
{
    ui->setupUi(Body());
    lblCaption->setText(QStringLiteral(" Security"));
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);

    ui->lvLogins->setProperty("tag", TagLogins);
    ui->lvUsers->setProperty("tag", TagUsers);
    ui->lvPerms->setProperty("tag", TagPerms);
    ui->tvSrvRoles->setProperty("tag", TagSrvRoles);
    ui->lvSvrRoles->setProperty("tag", TagSrvRoles);
    for (QTreeWidget *list : {ui->lvLogins, ui->lvUsers, ui->lvPerms, ui->tvSrvRoles, ui->lvSvrRoles})
        list->installEventFilter(this);
    ui->lvLogins->header()->resizeSection(0, 150);
    ui->lvPerms->header()->resizeSection(0, 150);
    for (int c = 2; c < 8; ++c)
        ui->lvPerms->header()->resizeSection(c, 40);
    ui->lvSvrRoles->header()->setStretchLastSection(true);
    ui->cbObj->addItems(objectKindEntries());
    for (QLineEdit *box : {ui->edSys, ui->edSec, ui->edSer, ui->edSet, ui->edPro, ui->edDis, ui->edDBc})
        box->setText(QStringLiteral("No"));
    // A date box has room for a date as the user's locale writes it.
    const int dateWidth =
        fontMetrics().horizontalAdvance(dateTimeText(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)))) + 12;
    for (QLineEdit *box : {ui->edLCrDate, ui->edLUpDate, ui->edCrDate, ui->edUpDate})
        box->setMinimumWidth(dateWidth);

    connectGuarded(ui->btnNew, &QPushButton::clicked, this, &TFrmUsers::btnNewClick);
    connectGuarded(ui->btnEdit, &QPushButton::clicked, this, &TFrmUsers::btnEditClick);
    connectGuarded(ui->btnDrop, &QPushButton::clicked, this, &TFrmUsers::btnDropClick);
    connectGuarded(ui->btnRefresh, &QPushButton::clicked, this, &TFrmUsers::btnRefreshClick);
    connectGuarded(ui->pcMain, &QTabWidget::currentChanged, this, &TFrmUsers::pcMainChange);
    connectGuarded(ui->pcUsers, &QTabWidget::currentChanged, this, &TFrmUsers::pcUsersChange);
    connectGuarded(ui->lvLogins, &QTreeWidget::currentItemChanged, this, &TFrmUsers::lvLoginsSelectItem);
    connectGuarded(ui->lvUsers, &QTreeWidget::currentItemChanged, this, &TFrmUsers::lvUsersSelectItem);
    connectGuarded(ui->lvLogins, &QTreeWidget::itemDoubleClicked, this, &TFrmUsers::btnEditClick);
    connectGuarded(ui->lvUsers, &QTreeWidget::itemDoubleClicked, this, &TFrmUsers::btnEditClick);
    connectGuarded(ui->lvPerms, &QTreeWidget::itemDoubleClicked, this, &TFrmUsers::btnEditClick);
    connectGuarded(ui->edMask, &QLineEdit::editingFinished, this, &TFrmUsers::edMaskExit);
    connectGuarded(ui->tvSrvRoles, &QTreeWidget::itemClicked, this, &TFrmUsers::tvSrvRolesClick);
    ui->cbPerm->installEventFilter(this);
    resize(697, 532);
}

TFrmUsers::~TFrmUsers() = default;

// ---- logins

void TFrmUsers::FillLogins()
{
    QTreeWidget *list = ui->lvLogins;
    updating(list, [&] {
        list->clear();
        const db::RecordsetPtr rs = m_connection.openQuery(loginListQuery());
        if (!rs || !rs->isOpen())
            return;
        const int name = rs->fieldIndex(QStringLiteral("loginname"));
        const int dbname = rs->fieldIndex(QStringLiteral("dbname"));
        const int access = rs->fieldIndex(QStringLiteral("hasaccess"));
        const int type = rs->fieldIndex(QStringLiteral("type"));
        for (rs->first(); !rs->eof(); rs->next()) {
            const int kind = VarToIntNull(rs->value(type), 3);
            const bool denied = VarToIntNull(rs->value(access), 1) == 0;
            auto *row = new QTreeWidgetItem(
                list, {VarToStrNull(rs->value(name)), loginTypeText(kind), VarToStrNull(rs->value(dbname))});
            row->setData(0, ImageRole, loginTypeImage(kind));
            row->setData(0, StateRole, denied ? ImgDenied : -1);
            row->setIcon(0, securityIcon(loginTypeImage(kind), denied));
        }
    });
    widenColumns(list);
}

void TFrmUsers::ShowLoginProperties(const QString &loginName, QTreeWidgetItem *item)
{
    const db::RecordsetPtr rs = m_connection.openQuery(loginPropertiesQuery(loginName));
    if (!rs || !rs->isOpen())
        return;
    rs->first();
    if (rs->eof())
        throw db::DbException(QStringLiteral("The login '%1' no longer exists.").arg(loginName));
    ui->edLCrDate->setText(dateTimeText(rs->value(QStringLiteral("createdate"))));
    ui->edLUpDate->setText(dateTimeText(rs->value(QStringLiteral("updatedate"))));
    ui->edLName->setText(VarToStrNull(rs->value(QStringLiteral("name"))));
    ui->edLLang->setText(VarToStrNull(rs->value(QStringLiteral("language"))));
    setFlag(ui->edDBc, rs->value(QStringLiteral("dbcreator")));
    setFlag(ui->edDis, rs->value(QStringLiteral("diskadmin")));
    setFlag(ui->edPro, rs->value(QStringLiteral("processadmin")));
    setFlag(ui->edSec, rs->value(QStringLiteral("securityadmin")));
    setFlag(ui->edSer, rs->value(QStringLiteral("serveradmin")));
    setFlag(ui->edSet, rs->value(QStringLiteral("setupadmin")));
    setFlag(ui->edSys, rs->value(QStringLiteral("sysadmin")));
    if (item) {
        const bool denied = VarToIntNull(rs->value(QStringLiteral("hasaccess")), 1) == 0;
        item->setData(0, StateRole, denied ? ImgDenied : -1);
        item->setIcon(0, securityIcon(item->data(0, ImageRole).toInt(), denied));
    }
}

void TFrmUsers::lvLoginsSelectItem()
{
    if (QTreeWidgetItem *row = ui->lvLogins->currentItem())
        ShowLoginProperties(row->text(0), row);
}

QTreeWidgetItem *TFrmUsers::selectedLogin() const
{
    // Several rows can be selected: the first selected one in list order.
    for (int i = 0; i < ui->lvLogins->topLevelItemCount(); ++i) {
        if (ui->lvLogins->topLevelItem(i)->isSelected())
            return ui->lvLogins->topLevelItem(i);
    }
    return nullptr;
}

bool TFrmUsers::DropLogin()
{
    const QTreeWidgetItem *row = selectedLogin();
    if (!row)
        return false;
    const QString name = row->text(0);
    if (ModalBox::message(this, QMessageBox::Question,
                          QStringLiteral("Do you really want do drop Login [") + name + QStringLiteral("]"),
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    try {
        m_connection.executeNoRecords(dropLoginStatement(name, row->text(1) == loginTypeText(3)));
        CheckAdoErrors(&m_connection);
    } catch (const std::exception &e) {
        ShowAdoErrors(&e, &m_connection, QString());
        return false;
    }
    return true;
}

// ---- users and roles

void TFrmUsers::FillUsers()
{
    QTreeWidget *list = ui->lvUsers;
    updating(list, [&] {
        list->clear();
        const auto add = [list](const QString &name, int uid, int image) {
            auto *row = new QTreeWidgetItem(list, {name});
            row->setData(0, DataRole, uid);
            row->setData(0, ImageRole, image);
            row->setIcon(0, securityIcon(image));
            return row;
        };
        db::RecordsetPtr rs = m_connection.openQuery(userListQuery());
        if (rs && rs->isOpen()) {
            const int appRole = rs->fieldIndex(QStringLiteral("isapprole"));
            for (rs->first(); !rs->eof(); rs->next()) {
                const int uid = VarToIntNull(rs->value(QStringLiteral("uid")), 0);
                const int gid = VarToIntNull(rs->value(QStringLiteral("gid")), 0);
                QTreeWidgetItem *row = add(VarToStrNull(rs->value(QStringLiteral("name"))), uid,
                                           uid == gid ? ImgGroup : ImgUser);
                row->setData(0, AppRoleRole, appRole >= 0 && VarToIntNull(rs->value(appRole), 0) == 1);
            }
        }
        rs = m_connection.openQuery(fixedRoleListQuery());
        if (rs && rs->isOpen()) {
            for (rs->first(); !rs->eof(); rs->next())
                add(VarToStrNull(rs->value(QStringLiteral("name"))),
                    VarToIntNull(rs->value(QStringLiteral("uid")), 0), ImgFixedRole);
        }
    });
    // The list is as wide as its names, as far as its panel may grow.
    const int names = static_cast<QAbstractItemView *>(list)->sizeHintForColumn(0) + 2 * list->frameWidth() +
                      list->verticalScrollBar()->sizeHint().width();
    ui->pnlUsers->setMinimumWidth(qMin(names, ui->pnlUsers->maximumWidth()));
}

QTreeWidgetItem *TFrmUsers::selectedUser() const
{
    const QList<QTreeWidgetItem *> selected = ui->lvUsers->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TFrmUsers::lvUsersSelectItem()
{
    QTreeWidgetItem *row = ui->lvUsers->currentItem();
    if (!row)
        return;
    const int uid = row->data(0, DataRole).toInt();
    const bool isUser = row->data(0, ImageRole).toInt() == ImgUser;
    ShowUserProperties(uid);
    ui->stRoles->setText(isUser ? QStringLiteral("Member of") : QStringLiteral("Members"));
    FillMembership(uid, isUser);
    if (ui->pcUsers->currentWidget() == ui->TabSheet2)
        FillPermissions(row->text(0));
}

void TFrmUsers::ShowUserProperties(int uid)
{
    const db::RecordsetPtr rs = m_connection.openQuery(userPropertiesQuery(uid));
    if (!rs || !rs->isOpen())
        return;
    rs->first();
    if (rs->eof())
        throw db::DbException(QStringLiteral("The user or role of uid %1 no longer exists.").arg(uid));
    ui->edUID->setText(VarToStrNull(columnValue(*rs, QStringLiteral("uid"))));
    ui->edCrDate->setText(dateTimeText(columnValue(*rs, QStringLiteral("createdate"))));
    ui->edUpDate->setText(dateTimeText(columnValue(*rs, QStringLiteral("updatedate"))));
    const QList<QPair<QLineEdit *, const char *>> flags{
        {ui->edDbAcc, "hasdbaccess"},      {ui->edIsApp, "isapprole"},     {ui->edIsLogin, "islogin"},
        {ui->edIsNtNameLogin, "isntname"}, {ui->edIsNTGroup, "isntgroup"}, {ui->edIsNTUser, "isntuser"},
        {ui->edIsSQLUser, "issqluser"},    {ui->edIsAliased, "isaliased"}, {ui->edIsRole, "issqlrole"}};
    // A column the server does not have reads as null: "N/A".
    for (const auto &[box, column] : flags)
        setFlag(box, columnValue(*rs, QLatin1String(column)));
}

void TFrmUsers::FillMembership(int uid, bool isUser)
{
    QTreeWidget *list = ui->lvMem;
    updating(list, [&] {
        list->clear();
        const db::RecordsetPtr rs = m_connection.openQuery(membershipQuery(uid, isUser));
        if (!rs || !rs->isOpen())
            return;
        for (rs->first(); !rs->eof(); rs->next()) {
            auto *row = new QTreeWidgetItem(list, {VarToStrNull(rs->value(QStringLiteral("name")))});
            row->setData(0, DataRole, VarToIntNull(rs->value(QStringLiteral("uid")), 0));
        }
    });
}

bool TFrmUsers::DropUserOrRole()
{
    const QTreeWidgetItem *row = selectedUser();
    if (!row)
        return false;
    const int image = row->data(0, ImageRole).toInt();
    if (image == ImgFixedRole) {
        ModalBox::message(this, QMessageBox::Warning, QStringLiteral("You cannot drop fixed DB  role!"));
        return false;
    }
    const QString name = row->text(0);
    if (ModalBox::message(this, QMessageBox::Question,
                          QStringLiteral("Do you really want do drop User/Role [") + name +
                              QStringLiteral("]"),
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    try {
        m_connection.executeNoRecords(
            dropUserOrRoleStatement(name, image == ImgGroup, row->data(0, AppRoleRole).toBool()));
        CheckAdoErrors(&m_connection);
    } catch (const std::exception &e) {
        ShowAdoErrors(&e, &m_connection, QString());
        return false;
    }
    return true;
}

// ---- permissions grid

void TFrmUsers::FillPermissions(const QString &Grantee)
{
    QTreeWidget *list = ui->lvPerms;
    bool showOwner = true;
    PermissionFilter filter;
    filter.mask = ui->edMask->text();
    filter.kindIndex = ui->cbObj->currentIndex();
    if (WorkbenchHost *host = Workbench()) {
        filter.avoidDtProc = host->options().AvoidDtProc;
        showOwner = host->options().ShowOwner;
    }
    const bool withPermissionsOnly = ui->cbPerm->isChecked();
    // The wait window lets messages through once a row: the window's controls stay disabled
    // until the grid is filled, and the focus goes back where the user left it (the user list,
    // whose arrow keys brought the fill about).
    const QPointer<QWidget> focused =
        Body()->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : nullptr;
    Body()->setEnabled(false);
    list->setUpdatesEnabled(false);
    const auto done = qScopeGuard([this, list, focused] {
        list->setUpdatesEnabled(true);
        Body()->setEnabled(true);
        if (focused) {
            // The wait window took the activation with it.
            focused->activateWindow();
            focused->setFocus(Qt::OtherFocusReason);
        }
    });
    list->clear();
    try {
        // The grid's command waits as long as the whole database takes to read; it runs on a
        // worker so that the windows keep painting meanwhile.
        db::RecordsetPtr rs;
        {
            HourGlass busy;
            const db::Results results =
                runOffThread(m_connection, permissionsQuery(Grantee, filter), PermissionsTimeout);
            rs = results.isEmpty() ? nullptr : results.at(0);
        }
        WaitGuard wait(rs ? rs->recordCount() : 0, QStringLiteral("Collecting users information..."));
        if (!rs || !rs->isOpen())
            return;
        const QStringList cells{QStringLiteral("sel"), QStringLiteral("ins"), QStringLiteral("upd"),
                                QStringLiteral("del"), QStringLiteral("ref"), QStringLiteral("exe")};
        QList<int> cellIndex;
        for (const QString &cell : cells)
            cellIndex.append(rs->fieldIndex(cell));
        const int nameIndex = rs->fieldIndex(QStringLiteral("name"));
        const int typeIndex = rs->fieldIndex(QStringLiteral("type"));
        const int ownerIndex = rs->fieldIndex(QStringLiteral("owner"));
        for (rs->first(); !rs->eof(); rs->next()) {
            const auto step = qScopeGuard([&wait] { wait.step(); });
            const bool any = std::any_of(cellIndex.cbegin(), cellIndex.cend(),
                                         [&rs](int index) { return index >= 0 && !rs->isNull(index); });
            if (withPermissionsOnly && !any)
                continue;
            const QString type = VarToStrNull(rs->value(typeIndex));
            const db::ObjectName object(ownerIndex < 0 ? QString() : VarToStrNull(rs->value(ownerIndex)),
                                        VarToStrNull(rs->value(nameIndex)));
            QStringList texts{object.caption(showOwner), XTypeToDescription(type)};
            for (const int index : cellIndex)
                texts.append(index < 0 ? QString() : protectTypeText(rs->value(index)));
            auto *row = new QTreeWidgetItem(list, texts);
            const ObjectKind kind = objectKindOf(type);
            row->setData(0, DataRole, int(kind));
            row->setData(0, OwnerRole, QVariant::fromValue(object));
            row->setData(0, TypeRole, type.trimmed());
            const int image = kind == KindExecutable ? PermImgExecutable
                              : kind == KindView     ? PermImgView
                                                     : PermImgOther;
            row->setData(0, ImageRole, image);
            row->setIcon(0, permIcon(image));
        }
    } catch (const std::exception &e) {
        ShowAdoErrors(&e, &m_connection, QString());
    }
    widenColumns(list);
}

void TFrmUsers::edMaskExit()
{
    refreshPermissions();
}

void TFrmUsers::refreshPermissions()
{
    if (const QTreeWidgetItem *row = selectedUser())
        FillPermissions(row->text(0));
}

// ---- server roles

void TFrmUsers::FillServerRoles()
{
    QTreeWidget *tree = ui->tvSrvRoles;
    updating(tree, [&] {
        tree->clear();
        const db::RecordsetPtr rs = m_connection.openQuery(serverRoleListQuery());
        if (!rs || !rs->isOpen())
            return;
        for (rs->first(); !rs->eof(); rs->next()) {
            auto *node = new QTreeWidgetItem(tree, {VarToStrNull(rs->value(QStringLiteral("ServerRole")))});
            node->setIcon(0, securityIcon(ImgFixedRole));
        }
    });
}

QStringList TFrmUsers::GetServerRoleMembers(const QString &Role)
{
    QStringList members;
    const db::RecordsetPtr rs = m_connection.openQuery(serverRoleMembersQuery(Role));
    if (rs && rs->isOpen()) {
        for (rs->first(); !rs->eof(); rs->next())
            members.append(VarToStrNull(rs->value(QStringLiteral("MemberName"))));
    }
    return members;
}

void TFrmUsers::tvSrvRolesClick()
{
    const QList<QTreeWidgetItem *> selected = ui->tvSrvRoles->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidget *list = ui->lvSvrRoles;
    updating(list, [&] {
        list->clear();
        for (const QString &member : GetServerRoleMembers(selected.first()->text(0)))
            new QTreeWidgetItem(list, {member});
    });
}

bool TFrmUsers::AddServerRoleMembers(const QString &Role)
{
    QStringList logins;
    for (int i = 0; i < ui->lvLogins->topLevelItemCount(); ++i)
        logins.append(ui->lvLogins->topLevelItem(i)->text(0));
    QStringList members;
    for (int i = 0; i < ui->lvSvrRoles->topLevelItemCount(); ++i)
        members.append(ui->lvSvrRoles->topLevelItem(i)->text(0));
    QStringList picked = serverRoleCandidates(logins, members);
    if (!SelectFromList(picked) || picked.isEmpty())
        return false;
    m_connection.executeNoRecords(addServerRoleMembersBatch(picked, Role));
    CheckAdoErrors(&m_connection);
    return true;
}

bool TFrmUsers::DropServerRoleMembers()
{
    const QList<QTreeWidgetItem *> roles = ui->tvSrvRoles->selectedItems();
    if (roles.isEmpty())
        return false;
    QStringList members;
    for (int i = 0; i < ui->lvSvrRoles->topLevelItemCount(); ++i) {
        if (ui->lvSvrRoles->topLevelItem(i)->isSelected())
            members.append(ui->lvSvrRoles->topLevelItem(i)->text(0));
    }
    // Nothing selected: nothing to send.
    if (members.isEmpty())
        return false;
    m_connection.executeNoRecords(dropServerRoleMembersBatch(members, roles.first()->text(0)));
    CheckAdoErrors(&m_connection);
    return true;
}

// ---- the button row

void TFrmUsers::btnNewClick()
{
    QWidget *page = ui->pcMain->currentWidget();
    if (page == ui->tsLogins) {
        if (EditLoginDialog(QString(), false))
            FillLogins();
    } else if (page == ui->tsUsers) {
        if (EditUserDialog(false, false, 0, QString()))
            FillUsers();
    } else if (page == ui->tsSrvRoles) {
        const QList<QTreeWidgetItem *> roles = ui->tvSrvRoles->selectedItems();
        if (!roles.isEmpty() && AddServerRoleMembers(roles.first()->text(0)))
            tvSrvRolesClick();
    }
}

void TFrmUsers::btnEditClick()
{
    QWidget *page = ui->pcMain->currentWidget();
    if (page == ui->tsLogins) {
        QTreeWidgetItem *row = selectedLogin();
        if (row && EditLoginDialog(row->text(0), true))
            ShowLoginProperties(row->text(0), row);
    } else if (page == ui->tsUsers) {
        QTreeWidgetItem *row = selectedUser();
        if (!row)
            return;
        if (ui->pcUsers->currentWidget() == ui->tsProps) {
            if (EditUserDialog(true, row->data(0, ImageRole).toInt() != ImgUser,
                               row->data(0, DataRole).toInt(), row->text(0))) {
                ui->lvUsers->setCurrentItem(row);
                lvUsersSelectItem();
            }
        } else {
            QList<PermObject> objects;
            QStringList captions;
            for (int i = 0; i < ui->lvPerms->topLevelItemCount(); ++i) {
                const QTreeWidgetItem *item = ui->lvPerms->topLevelItem(i);
                if (!item->isSelected())
                    continue;
                objects.append(
                    {item->data(0, OwnerRole).value<db::ObjectName>(), item->data(0, TypeRole).toString()});
                captions.append(item->text(0));
            }
            const QString grantee = row->text(0);
            ShowPermsDialog(grantee, objects, captions);
            FillPermissions(grantee);
        }
    }
}

void TFrmUsers::btnDropClick()
{
    HourGlass wait;
    QWidget *page = ui->pcMain->currentWidget();
    if (page == ui->tsLogins) {
        if (DropLogin())
            FillLogins();
    } else if (page == ui->tsUsers) {
        if (DropUserOrRole())
            FillUsers();
    } else if (page == ui->tsSrvRoles) {
        if (DropServerRoleMembers())
            tvSrvRolesClick();
    }
}

void TFrmUsers::btnRefreshClick()
{
    QWidget *page = ui->pcMain->currentWidget();
    if (page == ui->tsLogins) {
        FillLogins();
    } else if (page == ui->tsUsers) {
        if (ui->pcUsers->currentWidget() == ui->tsProps)
            FillUsers();
        else
            refreshPermissions();
    } else if (page == ui->tsSrvRoles) {
        FillServerRoles();
    }
}

void TFrmUsers::pcMainChange()
{
    const bool roles = ui->pcMain->currentWidget() == ui->tsSrvRoles;
    ui->btnNew->setText(roles ? QStringLiteral("Add...") : QStringLiteral("New..."));
    ui->btnEdit->setEnabled(!roles);
}

void TFrmUsers::pcUsersChange()
{
    if (ui->pcUsers->currentWidget() == ui->TabSheet2)
        refreshPermissions();
}

void TFrmUsers::refreshByTag(int tag)
{
    switch (tag) {
    case TagLogins:
        FillLogins();
        break;
    case TagUsers:
        FillUsers();
        break;
    case TagPerms:
        refreshPermissions();
        break;
    case TagSrvRoles:
        tvSrvRolesClick();
        break;
    default:
        break;
    }
}

bool TFrmUsers::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->cbPerm && event->type() == QEvent::FocusOut) {
        guard([this] { refreshPermissions(); }, ui->cbPerm)();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return TToolWindow::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const int tag = watched->property("tag").toInt();
    if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
        guard([this, tag] { refreshByTag(tag); }, watched)();
        return true;
    }
    if (tag == TagPerms && key->matches(QKeySequence::SelectAll)) {
        ui->lvPerms->selectAll();
        return true;
    }
    return TToolWindow::eventFilter(watched, event);
}

void ShowSecurity(QAction *launcher)
{
    WorkbenchHost *host = Workbench();
    auto *form = new TFrmUsers(host->sessionConnection(), launcher);
    try {
        form->FillLogins();
        form->FillUsers();
        form->FillServerRoles();
    } catch (...) {
        form->close();
        throw;
    }
    form->ui->cbObj->setCurrentIndex(0);
    form->ShowTool();
}
