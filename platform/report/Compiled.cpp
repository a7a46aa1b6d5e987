/*
 * Turns a template definition into a CompiledReport, raising an error that names the file and the
 * place at the first thing it cannot accept. Table columns are numbered first, because joins,
 * field references and subreport links are all expressed as column numbers. ReportScope then
 * resolves the names met in formulas and compiles named formulas on demand, storing them in the
 * report being built. Group fields are compiled before summaries, summaries before the remaining
 * formulas, and areas last. A subreport goes through the same compile, and its columns are then
 * matched with values of the main report.
 */
#include "Compiled.h"
#include "ReportErrors.h"
#include <QHash>

namespace ReportEngine {

namespace {

// Resolves names for compileFormula, which gets this object as its scope. The lookups return
// indexes into the report, or a negative number when the name is unknown. It holds references to
// the definition and to the report being built, so both must outlive it, and its const methods
// still write compiled formulas into that report.
class ReportScope : public FormulaScope {
public:
    ReportScope(const ReportDef& def, CompiledReport& out) : m_def(def), m_out(out) {
        m_state.assign(size_t(def.formulas.size()), 0);
        // Sized once, before any formula is compiled: formulaExpression returns references into
        // this vector, and growing it later would leave them dangling.
        m_out.formulas.resize(size_t(def.formulas.size()));
    }

    QString where(const QString& place) const { return QStringLiteral("%1: %2").arg(m_def.file, place); }

    // Gives the column in the joined row, -1 for an unknown table and -2 for a known table without
    // that field. With tables of 3 and 4 fields the bases are 0 and 3, so field 1 of the second
    // table is column 4.
    int column(const QString& table, const QString& field) const override {
        for (int t = 0; t < m_def.tables.size(); ++t) {
            if (m_def.tables[t].name.compare(table, Qt::CaseInsensitive) != 0) continue;
            const int f = m_def.tables[t].fieldIndex(field);
            return f < 0 ? -2 : m_out.columnBase[size_t(t)] + f;
        }
        return -1;
    }
    int parameter(const QString& name) const override { return m_out.parameterIndex(name); }
    int formula(const QString& name) const override {
        for (int i = 0; i < m_def.formulas.size(); ++i)
            if (m_def.formulas[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    int summary(const QString& name) const override {
        // While the summaries themselves are being compiled, their names count as unknown, so a
        // summary cannot be built on another one. The same holds for a formula compiled during
        // that time.
        if (!m_summariesReady) return -1;
        for (int i = 0; i < m_def.summaries.size(); ++i)
            if (m_def.summaries[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    // Levels count from 1 in group order. The key must equal the refKey of the group's field
    // exactly, and if two groups share a key the first one answers.
    int groupLevel(const QString& key) const override {
        for (int g = 0; g < m_groupKeys.size(); ++g)
            if (m_groupKeys[g] == key) return g + 1;
        return -1;
    }
    // Compiles a formula at its first use and keeps the result. compileFormula may come back here
    // for a formula named inside the text, so the calls nest as deep as the references do, and a
    // formula met again while still in progress is a cycle.
    const Expression& formulaExpression(int index) const override {
        const size_t i = size_t(index);
        if (m_state[i] == 2) return m_out.formulas[i];
        const FormulaDef& f = m_def.formulas[index];
        if (m_state[i] == 1) {
            QStringList chain;
            bool on = false;
            // Formulas below the repeated one on the stack led to the cycle but are not part of
            // it, so they are left out. With A, B and C in progress and B asked for again, the
            // message shows {@B} → {@C} → {@B}.
            for (int k : m_stack) {
                on = on || k == index;
                if (on) chain << QStringLiteral("{@%1}").arg(m_def.formulas[k].name);
            }
            chain << QStringLiteral("{@%1}").arg(f.name);
            raise(errTemplateInvalid, QStringLiteral("%1: ciclo de fórmulas: %2").arg(where(f.place), chain.join(QStringLiteral(" → "))));
        }
        // The mark and the stack entry must be in place before compiling, or a formula that refers
        // to itself would recurse without end.
        m_state[i] = 1;
        m_stack.push_back(index);
        Expression e = compileFormula(f.text, *this, where(f.place));
        m_stack.pop_back();
        m_out.formulas[i] = std::move(e);
        m_state[i] = 2;
        return m_out.formulas[i];
    }

    Expression compile(const QString& text, const QString& place) const { return compileFormula(text, *this, where(place)); }

    void setGroupKeys(QStringList keys) { m_groupKeys = std::move(keys); }
    void setSummariesReady() { m_summariesReady = true; }

private:
    const ReportDef& m_def;
    CompiledReport& m_out;
    mutable std::vector<int> m_state;   // 0 not compiled, 1 in progress, 2 done
    // Indexes of the formulas in progress, outermost first; read only to spell out a cycle.
    mutable std::vector<int> m_stack;
    // Empty until the group fields are compiled, so groupLevel finds no group before then.
    QStringList m_groupKeys;
    bool m_summariesReady = false;
};

[[noreturn]] void invalid(const ReportDef& def, const QString& place, const QString& why) {
    raise(errTemplateInvalid, QStringLiteral("%1: %2: %3").arg(def.file, place, why));
}

int tableIndex(const ReportDef& def, const QString& name) {
    for (int t = 0; t < def.tables.size(); ++t)
        if (def.tables[t].name.compare(name, Qt::CaseInsensitive) == 0) return t;
    return -1;
}

// Splits an SQL command at its {?Name} references, leaving quoted text alone.
std::vector<CommandPiece> splitCommand(const ReportDef& def, const TableDef& table, const CompiledReport& cr) {
    // The result alternates text and parameter and both starts and ends with text, which may be
    // empty: n references give 2n + 1 pieces. For a = {?P} and b = '{?Q}' the pieces are the text
    // up to the first brace, the parameter P, and the rest with {?Q} kept as plain text.
    std::vector<CommandPiece> pieces;
    const QString& sql = table.command;
    QString text;
    // Null outside quotes, otherwise the character that will close the quoted text. A doubled
    // quote closes and reopens at once, so the text after it still counts as quoted.
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            text += c;
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            text += c;
            continue;
        }
        if (c == '{' && i + 1 < sql.size() && sql[i + 1] == '?') {
            const int close = sql.indexOf('}', i);
            if (close < 0) invalid(def, table.place + ".source.command", QStringLiteral("falta '}' no comando SQL"));
            const QString name = sql.mid(i + 2, close - i - 2);
            const int p = cr.parameterIndex(name);
            if (p < 0) invalid(def, table.place + ".source.command", QStringLiteral("parâmetro desconhecido {?%1}").arg(name));
            pieces.push_back({text, -1});
            pieces.push_back({{}, p});
            text.clear();
            // The loop's own increment then moves past the closing brace.
            i = close;
            continue;
        }
        text += c;
    }
    pieces.push_back({text, -1});
    return pieces;
}

// Orders the joins by growing a set that starts with table 0 and gains one table per step. With
// tables A, B, C and links B-C, A-B, the first step skips B-C because neither side is joined yet
// and takes B through A-B; the second takes C through B-C.
void compileJoins(const ReportDef& def, CompiledReport& out) {
    if (def.tables.size() <= 1) return;
    std::vector<bool> joined(size_t(def.tables.size()), false);
    joined[0] = true;
    std::vector<bool> used(size_t(def.links.size()), false);
    for (int added = 1; added < def.tables.size(); ++added) {
        int next = -1;
        JoinStep step;
        // The first link that reaches a table not joined yet picks it; every link between the
        // joined tables and that table becomes part of its key.
        for (int l = 0; l < def.links.size() && next < 0; ++l) {
            const LinkDef& link = def.links[l];
            const int from = tableIndex(def, link.fromTable), to = tableIndex(def, link.toTable);
            if (joined[size_t(from)] && !joined[size_t(to)]) next = to;
            else if (joined[size_t(to)] && !joined[size_t(from)]) next = from;
        }
        // Fewer tables are joined than exist at this point, so the loop below always finds one to
        // report and the code after it can rely on a valid index.
        if (next < 0) {
            for (int t = 0; t < def.tables.size(); ++t)
                if (!joined[size_t(t)])
                    invalid(def, def.tables[t].place,
                            QStringLiteral("a tabela '%1' não está ligada às outras ('links')").arg(def.tables[t].name));
        }
        step.table = next;
        // The link may be written in either direction, so each match is turned round into a known
        // side and a new side. A single leftOuter link makes the whole step outer.
        for (int l = 0; l < def.links.size(); ++l) {
            const LinkDef& link = def.links[l];
            const int from = tableIndex(def, link.fromTable), to = tableIndex(def, link.toTable);
            int known = -1;
            QString knownField, newField;
            if (to == next && joined[size_t(from)]) {
                known = from;
                knownField = link.fromField;
                newField = link.toField;
                if (link.leftOuter) step.leftOuter = true;
            } else if (from == next && joined[size_t(to)]) {
                known = to;
                knownField = link.toField;
                newField = link.fromField;
                if (link.leftOuter)
                    invalid(def, QStringLiteral("links[%1].join").arg(l),
                            QStringLiteral("uma junção leftOuter parte de uma tabela já ligada (troque 'from' e 'to')"));
            } else {
                continue;
            }
            used[size_t(l)] = true;
            // These two lists run in parallel, but count differently: the known side is a column
            // of the joined row, the new side an index in its own table's field list.
            step.joinedColumns.push_back(out.columnBase[size_t(known)] + def.tables[known].fieldIndex(knownField));
            step.tableFields.push_back(def.tables[next].fieldIndex(newField));
        }
        // Marked only after its key is gathered, so that a link from this table to itself does not
        // match above.
        joined[size_t(next)] = true;
        out.joins.push_back(step);
    }
    // A link between two different tables is used when the later one joins, so what can remain
    // here is a link from a table to itself.
    for (int l = 0; l < def.links.size(); ++l)
        if (!used[size_t(l)])
            invalid(def, QStringLiteral("links[%1]").arg(l), QStringLiteral("a ligação junta duas tabelas que já estão ligadas por outro caminho"));
}

// Refuses summaries as well as page numbers, for values such as keys and the selection that may
// depend on neither.
void requireNoPage(const ReportDef& def, const Expression& e, const QString& place, const QString& what) {
    if (e.usesPage || e.usesAggregates)
        invalid(def, place, QStringLiteral("%1 não pode usar resumos nem números de página").arg(what));
}

// The condition that suppresses a section or an object: known when it is printed.
Expression suppressCondition(const ReportDef& def, const ReportScope& scope, const QString& text, const QString& ownerPlace) {
    const QString place = ownerPlace + ".suppressWhen";
    Expression e = scope.compile(text, place);
    // The page number and summaries remain allowed here; only the total number of pages is
    // refused, as it is not known until the last page is laid out.
    if (e.usesTotalPages) invalid(def, place, QStringLiteral("TotalPageCount não pode decidir a supressão"));
    return e;
}

} // namespace

std::shared_ptr<const CompiledReport> CompiledReport::compile(std::shared_ptr<const ReportDef> defPtr) {
    auto out = std::make_shared<CompiledReport>();
    // Set before anything else: parameterIndex reads the parameters through it, and the def
    // pointers in areas, sections and objects point into this definition, which the report thereby
    // keeps alive.
    out->def = defPtr;
    const ReportDef& def = *defPtr;
    int base = 0;
    for (const auto& t : def.tables) {
        // Tables of 3, 2 and 4 fields get bases 0, 3 and 5, and columnCount ends at 9.
        out->columnBase.push_back(base);
        base += t.fields.size();
        if (t.source == TableDef::Source::Recordset && t.fields.isEmpty())
            invalid(def, t.place, QStringLiteral("a tabela '%1' não tem campos: indique 'fields' ou um ficheiro de campos").arg(t.name));
        if (t.source != TableDef::Source::Recordset && t.fields.isEmpty())
            invalid(def, t.place, QStringLiteral("a tabela '%1' não tem campos ('fields')").arg(t.name));
    }
    out->columnCount = base;
    compileJoins(def, *out);
    // One entry per table, even if empty, so that commands can be indexed by table number.
    for (const auto& t : def.tables)
        out->commands.push_back(t.source == TableDef::Source::Command ? splitCommand(def, t, *out) : std::vector<CommandPiece>{});

    ReportScope scope(def, *out);
    // Groups first: formulas name them in their summaries.
    QStringList groupKeys;
    for (int g = 0; g < def.groups.size(); ++g) {
        const GroupDef& gd = def.groups[g];
        Expression e = scope.compile(gd.field, gd.place);
        if (e.refKey().isEmpty()) invalid(def, gd.place, QStringLiteral("um grupo é de um campo {Tabela.Campo} ou de uma fórmula {@Nome}"));
        requireNoPage(def, e, gd.place, QStringLiteral("o campo de um grupo"));
        // The key has to be read before the expression is moved away on the next line.
        groupKeys << e.refKey();
        out->sortKeys.push_back(std::move(e));
        out->sortDescending.push_back(gd.descending);
        out->repeatGroupHeader.push_back(gd.repeatHeader);
    }
    // The first groupCount entries of sortKeys are the group fields. With 2 groups and 1 sort
    // field there are 3 keys and 3 sortDescending flags, but repeatGroupHeader has 2 entries.
    out->groupCount = def.groups.size();
    scope.setGroupKeys(groupKeys);
    for (const auto& s : def.summaries) {
        Expression e = scope.compile(s.field, s.place);
        if (e.isEmpty()) invalid(def, s.place, QStringLiteral("falta o valor resumido"));
        requireNoPage(def, e, s.place, QStringLiteral("o valor de um resumo"));
        out->summaries.push_back(std::move(e));
    }
    // From here on formulas may name summaries, so this has to come before the loop that compiles
    // the remaining formulas.
    scope.setSummariesReady();
    // Compiles the formulas nothing has asked for yet, so an error in an unused one is reported
    // too. Those already done return at once.
    for (int i = 0; i < def.formulas.size(); ++i) scope.formulaExpression(i);
    if (!def.selection.isEmpty()) {
        out->selection = scope.compile(def.selection, QStringLiteral("selection"));
        requireNoPage(def, out->selection, QStringLiteral("selection"), QStringLiteral("a seleção de registos"));
    }
    for (const auto& s : def.sort) {
        Expression e = scope.compile(s.field, s.place);
        if (e.isEmpty()) invalid(def, s.place, QStringLiteral("falta o campo de ordenação"));
        requireNoPage(def, e, s.place, QStringLiteral("a ordenação"));
        out->sortKeys.push_back(std::move(e));
        out->sortDescending.push_back(s.descending);
    }

    // Collected over all areas, so a name must be unique in the whole report, whatever its letter
    // case.
    QStringList subreportNames;
    for (const AreaDef& a : def.areas) {
        CompiledArea ca;
        ca.def = &a;
        for (const SectionDef& s : a.sections) {
            CompiledSection cs;
            cs.def = &s;
            cs.suppressWhen = suppressCondition(def, scope, s.suppressWhen, s.place);
            for (const ObjectDef& o : s.objects) {
                CompiledObject co;
                co.def = &o;
                co.suppressWhen = suppressCondition(def, scope, o.suppressWhen, o.place);
                if (o.kind == ObjectKind::Field || o.kind == ObjectKind::BlobPicture) {
                    co.value = scope.compile(o.value, o.place + ".value");
                    if (co.value.isEmpty()) invalid(def, o.place + ".value", QStringLiteral("falta o valor do campo"));
                    if (o.kind == ObjectKind::BlobPicture && co.value.usesPage)
                        invalid(def, o.place + ".value", QStringLiteral("uma imagem não pode depender do número da página"));
                }
                if (o.kind == ObjectKind::Subreport) {
                    if (def.isSubreport) invalid(def, o.place, QStringLiteral("um sub-mapa não pode conter outro sub-mapa"));
                    if (subreportNames.contains(o.name, Qt::CaseInsensitive))
                        invalid(def, o.place + ".name", QStringLiteral("sub-mapa repetido '%1'").arg(o.name));
                    subreportNames << o.name;
                    // Recurses into the subreport's own definition, with its own tables and
                    // formulas. The isSubreport check above is what stops this from going deeper.
                    co.subreport = compile(o.subreport);
                    for (int l = 0; l < o.links.size(); ++l) {
                        const QString lp = QStringLiteral("%1.links[%2]").arg(o.place, QString::number(l));
                        Expression m = scope.compile(o.links[l].mainField, lp + ".main");
                        if (m.isEmpty()) invalid(def, lp + ".main", QStringLiteral("falta o campo do mapa principal"));
                        requireNoPage(def, m, lp + ".main", QStringLiteral("a ligação a um sub-mapa"));
                        co.linkMain.push_back(std::move(m));
                        // The subreport's side is one of its own fields.
                        const QString subText = o.links[l].subField.trimmed();
                        // -3 means the text is not of the form {Table.Field}, -2 that its table or
                        // field is unknown; each gets its own message below.
                        int column = -3;
                        if (subText.startsWith('{') && subText.endsWith('}') && subText.size() > 2 && subText[1] != '?' &&
                            subText[1] != '@' && subText[1] != '#') {
                            const QString inner = subText.mid(1, subText.size() - 2);
                            // Split at the first dot, so a field name may contain dots but a table
                            // name may not. For {Orders.Id}, with Orders at base 3 and Id its
                            // first field, the column is 3.
                            const int dot = inner.indexOf('.');
                            if (dot > 0) {
                                const ReportDef& sd = *o.subreport;
                                const int t = tableIndex(sd, inner.left(dot));
                                const int f = t < 0 ? -1 : sd.tables[t].fieldIndex(inner.mid(dot + 1));
                                column = f < 0 ? -2 : co.subreport->columnBase[size_t(t)] + f;
                            }
                        }
                        if (column == -3) invalid(def, lp + ".sub", QStringLiteral("esperava-se {Tabela.Campo} do sub-mapa"));
                        if (column < 0) invalid(def, lp + ".sub", QStringLiteral("campo desconhecido no sub-mapa %1").arg(subText));
                        co.linkSubColumns.push_back(column);
                    }
                }
                cs.objects.push_back(std::move(co));
            }
            ca.sections.push_back(std::move(cs));
        }
        out->areas.push_back(std::move(ca));
    }
    return out;
}

// The first area of that kind and group, or null when the template has none. The pointer is into
// this report and lasts as long as it does.
const CompiledArea* CompiledReport::area(AreaKind kind, int group) const {
    for (const auto& a : areas)
        if (a.def->kind == kind && a.def->group == group) return &a;
    return nullptr;
}

int CompiledReport::parameterIndex(const QString& name) const {
    for (int i = 0; i < def->parameters.size(); ++i)
        if (def->parameters[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Pointers into this report's own areas, so the caller must keep the report alive while using
// them.
std::vector<const CompiledObject*> CompiledReport::subreportObjects() const {
    std::vector<const CompiledObject*> list;
    for (const auto& a : areas)
        for (const auto& s : a.sections)
            for (const auto& o : s.objects)
                if (o.subreport) list.push_back(&o);
    return list;
}

std::shared_ptr<const CompiledReport> loadReport(const QString& path) {
    return CompiledReport::compile(readTemplateFile(path));
}

} // namespace ReportEngine
