#include "store/serverledger.h"

#include "base/dates.h"
#include "store/database.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <utility>

namespace serverledger
{
namespace
{

// What Qt's driver and libpq are told, as the user typed it plus what the program insists on.
const QString kConnectTimeout = QStringLiteral("connect_timeout=5");

// The tables of a ledger on the server, each with its columns as information_schema names their
// types, in order: a database holding any of them is checked against all of them.
struct Table {
    const char *name;
    QList<std::pair<const char *, const char *>> columns;
};

const QList<Table> &ledgerTables()
{
    static const QList<Table> tables = {
        {"usergd", {{"userid", "integer"}, {"username", "text"}, {"pass", "text"}}},
        {"listgd",
         {{"listid", "integer"},
          {"listtype", "integer"},
          {"userid", "integer"},
          {"thedate", "text"},
          {"theitem", "text"},
          {"themoney", "double precision"},
          {"theexp", "text"},
          {"rowid", "bigint"}}},
        {"listgd_gaps", {{"lo", "bigint"}, {"hi", "bigint"}}},
        {"listgd_count", {{"n", "bigint"}}},
        {"qinghe_schema", {{"version", "integer"}}},
        {"qinghe_steps", {{"name", "text"}}},
        {"qinghe_generation", {{"generation", "bigint"}}},
    };
    return tables;
}

// The schema of a new ledger on the server. Texts compare code unit by code unit (COLLATE "C"), as
// the embedded file's do; a day is ISO text under the same check as there, so that ranges compare
// as text on both engines. listgd's rowid stands in for the embedded engine's own: the order in
// which a day's entries were entered, kept by an edit. Amounts are the same doubles; qinghe_cents
// and qinghe_amount_text round the decimal the double reads as (shortest round trip, which
// extra_float_digits = 1 gives), half up at the cent, as base/cents does: a float8 → numeric cast
// would round to 15 digits first.
QStringList schemaStatements()
{
    return {
        QStringLiteral(
            "CREATE FUNCTION qinghe_iso_date(day text) RETURNS boolean LANGUAGE plpgsql IMMUTABLE AS $$"
            " BEGIN"
            "  RETURN day ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' AND to_char(day::date, 'YYYY-MM-DD') = day;"
            " EXCEPTION WHEN others THEN RETURN false;"
            " END $$"),
        QStringLiteral(
            "CREATE FUNCTION qinghe_cents(amount double precision) RETURNS bigint LANGUAGE plpgsql"
            " IMMUTABLE SET extra_float_digits = 1 AS $$"
            " DECLARE cents numeric;"
            " BEGIN"
            "  IF amount IS NULL THEN RETURN NULL; END IF;"
            "  IF amount IN ('NaN', 'Infinity', '-Infinity') THEN"
            "   RAISE EXCEPTION 'amount beyond summable cents';"
            "  END IF;"
            "  cents := round(amount::text::numeric, 2) * 100;"
            "  IF abs(cents) > 9007199254740992 THEN RAISE EXCEPTION 'amount beyond summable cents'; END IF;"
            "  RETURN cents::bigint;"
            " END $$"),
        QStringLiteral("CREATE FUNCTION qinghe_amount_text(amount double precision) RETURNS text"
                       " LANGUAGE sql IMMUTABLE SET extra_float_digits = 1"
                       " AS $$ SELECT round(amount::text::numeric, 2)::text $$"),
        QStringLiteral(
            "CREATE TABLE usergd("
            " userid integer PRIMARY KEY,"
            " username text COLLATE \"C\" NOT NULL CONSTRAINT username_length CHECK(char_length(username) <= "
            "50),"
            " pass text COLLATE \"C\" NOT NULL CONSTRAINT pass_length CHECK(char_length(pass) <= 50))"),
        QStringLiteral(
            "CREATE TABLE listgd("
            " listid integer NOT NULL CONSTRAINT listid_range CHECK(listid BETWEEN 1 AND 2147483647),"
            " listtype integer NOT NULL CONSTRAINT listtype_byte CHECK(listtype BETWEEN 0 AND 255),"
            " userid integer NOT NULL,"
            " thedate text COLLATE \"C\" NOT NULL CONSTRAINT thedate_format CHECK(qinghe_iso_date(thedate)),"
            " theitem text COLLATE \"C\" NOT NULL CONSTRAINT item_length CHECK(char_length(theitem) <= 50),"
            " themoney double precision NOT NULL CONSTRAINT money_number"
            "  CHECK(themoney >= 0 AND themoney < 1e300),"
            " theexp text COLLATE \"C\" NOT NULL,"
            " rowid bigint GENERATED ALWAYS AS IDENTITY,"
            " CONSTRAINT relation1 FOREIGN KEY(userid) REFERENCES usergd(userid)"
            "  ON UPDATE CASCADE ON DELETE CASCADE)"),
        QStringLiteral("CREATE UNIQUE INDEX listgd_listid ON listgd(listid)"),
        QStringLiteral("CREATE INDEX listgd_user_date ON listgd(userid, thedate, listtype, themoney)"),
        QStringLiteral(
            "CREATE INDEX listgd_user_type_date ON listgd(userid, listtype, thedate, theitem, themoney)"),
        // The free-id ranges and the count, kept by a trigger for every writer as on the embedded
        // file; the trigger takes the write lock itself, so that a writer other than the program
        // cannot change the ranges under an add.
        QStringLiteral("CREATE TABLE listgd_gaps(lo bigint PRIMARY KEY, hi bigint NOT NULL)"),
        QStringLiteral("CREATE TABLE listgd_count(n bigint NOT NULL)"),
        QStringLiteral("INSERT INTO listgd_count(n) VALUES(0)"),
        QStringLiteral("CREATE FUNCTION qinghe_id_freed(id bigint) RETURNS void LANGUAGE sql AS $$"
                       " INSERT INTO listgd_gaps(lo, hi) SELECT id, id WHERE coalesce("
                       " (SELECT hi FROM listgd_gaps WHERE lo <= id ORDER BY lo DESC LIMIT 1), 0) < id $$"),
        QStringLiteral("CREATE FUNCTION qinghe_id_taken(id bigint) RETURNS void LANGUAGE plpgsql AS $$"
                       " DECLARE containing bigint; below bigint;"
                       " BEGIN"
                       "  SELECT max(lo) INTO containing FROM listgd_gaps WHERE lo <= id;"
                       "  SELECT coalesce(max(listid), 0) INTO below FROM listgd WHERE listid < id;"
                       "  INSERT INTO listgd_gaps(lo, hi) SELECT id + 1, hi FROM listgd_gaps WHERE lo = "
                       "containing AND hi > id;"
                       "  UPDATE listgd_gaps SET hi = id - 1 WHERE lo = containing AND hi >= id;"
                       "  DELETE FROM listgd_gaps WHERE lo = id AND hi < lo;"
                       "  DELETE FROM listgd_gaps WHERE lo > below AND lo < id;"
                       "  INSERT INTO listgd_gaps(lo, hi) SELECT below + 1, id - 1 WHERE below + 1 <= id - 1;"
                       " END $$"),
        QStringLiteral("CREATE FUNCTION qinghe_listgd_ids() RETURNS trigger LANGUAGE plpgsql AS $$"
                       " BEGIN"
                       "  PERFORM pg_advisory_xact_lock(%1);"
                       "  IF TG_OP = 'DELETE' THEN"
                       "   PERFORM qinghe_id_freed(OLD.listid); UPDATE listgd_count SET n = n - 1;"
                       "  ELSIF TG_OP = 'INSERT' THEN"
                       "   PERFORM qinghe_id_taken(NEW.listid); UPDATE listgd_count SET n = n + 1;"
                       "  ELSIF NEW.listid IS DISTINCT FROM OLD.listid THEN"
                       "   PERFORM qinghe_id_freed(OLD.listid); PERFORM qinghe_id_taken(NEW.listid);"
                       "  END IF;"
                       "  RETURN NULL;"
                       " END $$")
            .arg(kWriteLock),
        QStringLiteral("CREATE TRIGGER listgd_ids AFTER INSERT OR DELETE OR UPDATE OF listid ON listgd"
                       " FOR EACH ROW EXECUTE FUNCTION qinghe_listgd_ids()"),
        QStringLiteral("CREATE TABLE qinghe_schema(version integer NOT NULL)"),
        QStringLiteral("INSERT INTO qinghe_schema(version) VALUES(%1)").arg(LedgerDatabase::kSchemaVersion),
        QStringLiteral("CREATE TABLE qinghe_steps(name text COLLATE \"C\" NOT NULL PRIMARY KEY)"),
        // The mark of the content that a restore changes: read in every transaction, since the
        // server has nothing like the embedded engine's data version.
        QStringLiteral("CREATE TABLE qinghe_generation(generation bigint NOT NULL)"),
        QStringLiteral("INSERT INTO qinghe_steps(name) VALUES('ledger_generation')"),
    };
}

QString text(const QSqlQuery &q)
{
    return q.value(0).toString();
}

// An empty text must stay an empty text: a null QString would be stored as NULL.
QVariant bound(const QString &value)
{
    return value.isNull() ? QString(QLatin1String("")) : value;
}

} // namespace

QString withoutPassword(const QString &connectionString)
{
    // key = value pairs, a value plain or single-quoted with \' and \\ inside; a URI's password is
    // the part between ':' and '@' after the scheme.
    static const QRegularExpression pair(
        QStringLiteral("(^|\\s)password\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'|\\S*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression uri(QStringLiteral("^(postgres(?:ql)?://[^:/@]*):[^@]*@"));
    QString shown = connectionString;
    shown.replace(pair, QString());
    shown.replace(uri, QStringLiteral("\\1@"));
    return shown.simplified();
}

void openConnection(const QString &name, const QString &connectionString, const QString &password)
{
    if (QSqlDatabase::contains(name) &&
        QSqlDatabase::database(name, false).driverName() != QLatin1String("QPSQL"))
        QSqlDatabase::removeDatabase(name);
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw AppError(QStringLiteral("无法连接服务器：没有安装Qt的PostgreSQL驱动（libqt6sql6-psql）。"));
    QSqlDatabase con = QSqlDatabase::contains(name)
                           ? QSqlDatabase::database(name, false)
                           : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    // The driver joins its options to the connection string with spaces; the timeout comes last,
    // so that it holds whatever the string says.
    con.setConnectOptions(connectionString.simplified() + QLatin1Char(' ') + kConnectTimeout);
    con.setPassword(password);
    // Whole numbers of numeric sums arrive as text, exact at any size.
    con.setNumericalPrecisionPolicy(QSql::HighPrecision);
    const bool opened = con.open();
    // Only the connection holds it, for as long as it is open.
    con.setPassword(QString());
    if (opened) return;
    const QString engine =
        con.lastError().databaseText().isEmpty() ? con.lastError().text() : con.lastError().databaseText();
    if (engine.contains(QLatin1String("no password supplied")))
        throw PasswordRequiredError(QStringLiteral("服务器要求输入密码。"));
    const QString described = describeConnectionText(engine);
    throw AppError(described.isEmpty() ? kServerLostText + engine.trimmed() : described);
}

void prepare(LedgerDatabase &db, const QString &where)
{
    WriteTransaction tx(db);
    const QStringList present = db.select(QStringLiteral("SELECT table_name FROM information_schema.tables"
                                                         " WHERE table_schema = current_schema()"),
                                          {}, text);
    bool any = false;
    for (const Table &table : ledgerTables())
        any = any || present.contains(QLatin1String(table.name));
    if (!any) {
        for (const QString &sql : schemaStatements())
            db.exec(sql);
        db.execute(QStringLiteral("INSERT INTO qinghe_generation(generation) VALUES(?)"),
                   {LedgerDatabase::newLedgerGeneration()});
        tx.commit();
        return;
    }
    const QString notOurs = QStringLiteral("“%1”不是本程序的帐本数据库。").arg(where);
    if (!present.contains(QStringLiteral("qinghe_schema"))) throw AppError(notOurs);
    const std::optional<int> version =
        db.selectOne(QStringLiteral("SELECT max(version) FROM qinghe_schema"), {},
                     [](const QSqlQuery &q) { return q.value(0).toInt(); });
    if (version && *version > LedgerDatabase::kSchemaVersion)
        throw AppError(QStringLiteral("数据库文件“%1”由更新版本的程序创建，本版本无法使用。").arg(where));
    for (const Table &table : ledgerTables()) {
        const QStringList columns =
            db.select(QStringLiteral("SELECT column_name || ' ' || data_type FROM information_schema.columns"
                                     " WHERE table_schema = current_schema() AND table_name = ?"
                                     " ORDER BY ordinal_position"),
                      {QLatin1String(table.name)}, text);
        QStringList expected;
        for (const auto &[column, type] : table.columns)
            expected << QLatin1String(column) + QLatin1Char(' ') + QLatin1String(type);
        if (columns != expected) throw AppError(notOurs);
    }
    if (version != LedgerDatabase::kSchemaVersion) throw AppError(notOurs);
    tx.commit();
}

bool entryIdGapsAreComplete(LedgerDatabase &db)
{
    // One round trip, since it runs at every add: every id from 1 to the highest is either an
    // entry's or in exactly one range below it, by the kept count.
    return *db.selectOne(
        QStringLiteral(
            "SELECT (SELECT count(*) FROM listgd_count) = 1"
            " AND NOT EXISTS (SELECT 1 FROM listgd_gaps WHERE hi < lo)"
            " AND (SELECT n FROM listgd_count LIMIT 1)"
            "  + (SELECT coalesce(sum(hi - lo + 1), 0) FROM listgd_gaps WHERE lo <= top.id) = top.id"
            " FROM (SELECT coalesce(max(listid), 0) AS id FROM listgd) AS top"),
        {}, [](const QSqlQuery &q) { return q.value(0).toBool(); });
}

void readEntries(LedgerDatabase &db, const QString &sql, std::initializer_list<QVariant> values,
                 const EntryVisitor &visit)
{
    EntryFields fields;
    db.forEachRow(sql, values, [&](const QSqlQuery &q) {
        fields.id = q.value(0).toInt();
        fields.type = q.value(1).toInt();
        fields.date = dates::fromSql(q.value(2).toString());
        fields.item = q.value(3).toString();
        fields.money = q.value(4).toDouble();
        fields.remark = q.value(5).toString();
        visit(fields);
        return true;
    });
}

int addEntry(LedgerDatabase &db, const Entry &entry, const std::function<int()> &nextId)
{
    for (int attempt = 0;; ++attempt) {
        try {
            WriteTransaction tx(db);
            const int id = nextId();
            db.execute(
                QStringLiteral("INSERT INTO listgd(listid, listtype, userid, thedate, theitem, themoney,"
                               " theexp) VALUES(?, ?, ?, ?, ?, ?, ?)"),
                {id, entry.type, entry.userId, dates::toSql(entry.date), bound(entry.item), entry.money,
                 bound(entry.remark)});
            tx.commit();
            return id;
        } catch (const AppError &e) {
            // Only a writer that bypassed the ranges (a hand edit) gets there: once.
            if (attempt > 0 || e.message() != QStringLiteral("帐目编号重复。")) throw;
            db.rebuildEntryIdGaps();
        }
    }
}

bool deleteEntries(LedgerDatabase &db, const QList<const ShownEntry *> &rows, int userId,
                   const DeleteProgress &progress)
{
    const qsizetype total = rows.size();
    constexpr qsizetype kProgressStep = 256;
    WriteTransaction tx(db);
    for (qsizetype i = 0; i < total; ++i) {
        if (progress && i > 0 && i % kProgressStep == 0 && !progress(i, total)) return false;
        const ShownEntry &row = *rows[i];
        // As on the embedded file: the check and the delete are one statement, the amount compared
        // as the list shows it.
        const int changed = db.execute(
            QStringLiteral(
                "DELETE FROM listgd WHERE listid = ? AND userid = ? AND thedate = ?"
                " AND listtype = ? AND theitem = ? AND theexp = ? AND qinghe_amount_text(themoney) = ?"),
            {row.id, userId, dates::toSql(row.date), row.type, bound(row.item), bound(row.remark),
             row.amountText});
        if (changed != 1) throw StaleEntryError();
    }
    if (progress && !progress(total, total)) return false;
    tx.commit();
    return true;
}

QString describeConnectionText(const QString &engine)
{
    static const char *const lost[] = {"server closed the connection",
                                       "no connection to the server",
                                       "could not connect",
                                       "connection to server",
                                       "terminating connection",
                                       "could not send data",
                                       "could not receive data",
                                       "timeout expired",
                                       "the database system is",
                                       "Connection refused"};
    // A failed statement names its relation or constraint; these words come only from the link.
    if (engine.contains(QLatin1String("relation ")) || engine.contains(QLatin1String("constraint")))
        return {};
    for (const char *needle : lost) {
        if (engine.contains(QLatin1String(needle))) return kServerLostText + engine.trimmed();
    }
    return {};
}

} // namespace serverledger
