#pragma once
// A template checked and compiled: every formula resolved, the joins of its tables ordered.
// Immutable, so one compiled template serves any number of runs.
#include "Formula.h"
#include "Template.h"
#include <memory>
#include <variant>
#include <vector>

namespace ReportEngine {

class CompiledReport;

struct CompiledObject {
    const ObjectDef* def = nullptr;
    Expression value;              // field and binary picture
    Expression suppressWhen;
    // subreport
    std::shared_ptr<const CompiledReport> subreport;
    std::vector<Expression> linkMain;   // values of the main report
    std::vector<int> linkSubColumns;    // columns of the subreport they select
};

struct CompiledSection {
    const SectionDef* def = nullptr;
    Expression suppressWhen;
    std::vector<CompiledObject> objects;
};

struct CompiledArea {
    const AreaDef* def = nullptr;
    std::vector<CompiledSection> sections;
};

// An SQL command: text pieces and parameter places, in order.
struct CommandPiece {
    QString text;
    int parameter = -1;            // >= 0: a parameter's place
};

// One step of the join: `table` joins the rows built so far on equal key columns.
struct JoinStep {
    int table = 0;
    std::vector<int> joinedColumns;    // columns of tables already joined
    std::vector<int> tableFields;      // fields of `table` (indexes in its field list)
    bool leftOuter = false;
};

class CompiledReport {
public:
    // Checks and compiles; raises errTemplateInvalid naming the file and the place.
    static std::shared_ptr<const CompiledReport> compile(std::shared_ptr<const ReportDef> def);

    std::shared_ptr<const ReportDef> def;
    std::vector<int> columnBase;       // first column of each table in a joined row
    int columnCount = 0;
    std::vector<JoinStep> joins;
    std::vector<std::vector<CommandPiece>> commands;   // per table; empty unless its source is a command
    std::vector<Expression> formulas;
    std::vector<Expression> summaries;
    Expression selection;
    std::vector<Expression> sortKeys;  // group fields first, then the sort fields
    std::vector<bool> sortDescending;
    int groupCount = 0;
    std::vector<bool> repeatGroupHeader;
    std::vector<CompiledArea> areas;   // same order as def->areas

    const CompiledArea* area(AreaKind kind, int group = 0) const;
    int parameterIndex(const QString& name) const;
    // Subreports by name, in the order of areas, sections and objects.
    std::vector<const CompiledObject*> subreportObjects() const;
};

// Reads and compiles a template file.
std::shared_ptr<const CompiledReport> loadReport(const QString& path);

} // namespace ReportEngine
