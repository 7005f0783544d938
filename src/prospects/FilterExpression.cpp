/*
 * Translates a filter typed by the user into an SQL condition with ? placeholders and the list of
 * values to bind to them. The text is first cut into tokens as a whole; a recursive descent parser
 * then walks them, OR calling AND, AND calling the single conditions, and each level returns its
 * piece of SQL. Constants are converted to the form their field is stored in and bound, and field
 * names are replaced by those of the schema. Values are collected from left to right as the SQL is
 * built, so their order is that of the placeholders. The first problem found throws a FilterError
 * and nothing is returned.
 */
#include "prospects/FilterExpression.h"

#include "common/DateFormats.h"
#include "prospects/Currency.h"
#include "prospects/EngineError.h"

#include <QDate>
#include <QTime>

namespace {

// Each '(' costs a few stack frames; SQLite refuses expressions nested deeper than this anyway.
constexpr int MaxNesting = 1000;

enum class Tok { Field, String, Number, True, False, And, Or, LParen, RParen, Op, End };

// pos counts from 0; the messages add 1 for the reader.
struct Token {
    Tok kind;
    QString text;
    int pos;
};

[[noreturn]] void error(const QString &why) {
    throw EngineError(EngineError::FilterError, "Filter expression: " + why);
}

QList<Token> tokenize(const QString &s) {
    QList<Token> out;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const int start = i;
        if (c == '\'') {
            // The constant '' leaves this a null string, which convert has to allow for.
            // 'O''Brien' comes out as O'Brien.
            QString value;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == '\'') {
                    if (i + 1 < n && s[i + 1] == '\'') { // '' inside a constant is one quote
                        value.append('\'');
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value.append(s[i++]);
            }
            if (!closed)
                error(QStringLiteral("text constant at position %1 has no closing quote")
                          .arg(start + 1));
            out.append({Tok::String, value, start});
        } else if (c.isDigit() || ((c == '-' || c == '.') && i + 1 < n && s[i + 1].isDigit())) {
            ++i;
            // Digits and dots are taken as one run without checking that they form a number;
            // convert decides that for the field's type. So 1.5 is a single token, refused for an
            // integer field.
            while (i < n && (s[i].isDigit() || s[i] == '.'))
                ++i;
            out.append({Tok::Number, s.mid(start, i - start), start});
        } else if (c.isLetter() || c == '_') {
            while (i < n && (s[i].isLetterOrNumber() || s[i] == '_'))
                ++i;
            const QString word = s.mid(start, i - start);
            // The four reserved words are known in any case and take precedence over a field of
            // the same name.
            const QString up = word.toUpper();
            Tok k = Tok::Field;
            if (up == "AND")
                k = Tok::And;
            else if (up == "OR")
                k = Tok::Or;
            else if (up == "TRUE")
                k = Tok::True;
            else if (up == "FALSE")
                k = Tok::False;
            out.append({k, word, start});
        } else if (c == '(' || c == ')') {
            out.append({c == '(' ? Tok::LParen : Tok::RParen, QString(c), start});
            ++i;
        } else if (c == '<' || c == '>' || c == '=') {
            QString op(c);
            ++i;
            // Two-character signs are taken whole, or "<=" would fall into "<" and "=". The
            // reverse spelling "=<" does become two tokens, and the parser refuses the second.
            if (i < n && ((c == '<' && (s[i] == '=' || s[i] == '>')) || (c == '>' && s[i] == '=')))
                op.append(s[i++]);
            out.append({Tok::Op, op, start});
        } else {
            error(QStringLiteral("unexpected character '%1' at position %2").arg(c).arg(start + 1));
        }
    }
    // The end token lets the parser look at the current token without checking bounds; it is never
    // taken, so the position cannot run past it.
    out.append({Tok::End, QString(), int(n)});
    return out;
}

class Parser {
public:
    Parser(const QString &text, const TableSchema &schema)
        : m_toks(tokenize(text))
        , m_schema(schema) {}

    FilterExpression run() {
        if (m_toks.first().kind == Tok::End)
            error(QStringLiteral("empty expression"));
        FilterExpression out;
        out.sql = orExpr();
        // The grammar stops at the first token it cannot use, so leftovers such as a surplus ')'
        // are caught here.
        if (peek().kind != Tok::End)
            error(unexpected(peek()));
        out.binds = m_binds;
        return out;
    }

private:
    // The token list does not change after construction, so this reference stays valid after
    // take() moves on.
    const Token &peek() const { return m_toks[m_pos]; }
    Token take() { return m_toks[m_pos++]; }

    static QString unexpected(const Token &t) {
        if (t.kind == Tok::End)
            return QStringLiteral("the expression ends too early");
        if (t.kind == Tok::RParen)
            return QStringLiteral("')' at position %1 has no matching '('").arg(t.pos + 1);
        return QStringLiteral("unexpected '%1' at position %2").arg(t.text).arg(t.pos + 1);
    }

    // OR joins whole AND groups, so AND binds tighter: a OR b AND c becomes (a OR (b AND c)).
    // Every join gets its own parentheses, which makes the SQL independent of the store's
    // precedence.
    QString orExpr() {
        QString sql = andExpr();
        while (peek().kind == Tok::Or) {
            take();
            sql = "(" + sql + " OR " + andExpr() + ")";
        }
        return sql;
    }

    QString andExpr() {
        QString sql = primary();
        while (peek().kind == Tok::And) {
            take();
            sql = "(" + sql + " AND " + primary() + ")";
        }
        return sql;
    }

    bool startsOperand(Tok k) const {
        return k == Tok::Field || k == Tok::String || k == Tok::Number || k == Tok::True ||
               k == Tok::False;
    }

    // Reads one condition: a parenthesised expression, a constant or yes/no field standing alone,
    // or a comparison of two operands.
    QString primary() {
        const Token &t = peek();
        if (t.kind == Tok::LParen) {
            // Kept so that a missing ')' can be reported at the place where its '(' stands.
            const Token open = take();
            // Counts the parentheses open at this moment, not their total: (a) AND (b) never gets
            // beyond 1. The limit bounds the recursion through orExpr.
            if (++m_depth > MaxNesting)
                error(QStringLiteral("'(' at position %1 is nested deeper than %2 levels")
                          .arg(open.pos + 1)
                          .arg(MaxNesting));
            const QString inner = orExpr();
            --m_depth;
            if (peek().kind != Tok::RParen) {
                if (peek().kind == Tok::End)
                    error(QStringLiteral("'(' at position %1 is not closed").arg(open.pos + 1));
                error(unexpected(peek()));
            }
            take();
            return "(" + inner + ")";
        }
        if (!startsOperand(t.kind))
            error(unexpected(t));
        const Token left = take();
        if (peek().kind != Tok::Op) {
            // A lone TRUE, FALSE or yes/no field is a condition of its own.
            if (left.kind == Tok::True)
                return "TRUE";
            if (left.kind == Tok::False)
                return "FALSE";
            if (left.kind == Tok::Field) {
                const FieldDef &f = field(left);
                // Written as a comparison because yes/no is stored as a number.
                if (f.type == FieldType::Bool)
                    return "(" + quoteIdentifier(f.name) + " <> 0)";
                error(QStringLiteral("field %1 is not a yes/no field; a comparison is missing "
                                     "after it")
                          .arg(f.name));
            }
            error(peek().kind == Tok::End ? unexpected(peek())
                                          : QStringLiteral("a comparison is missing at "
                                                           "position %1")
                                                .arg(peek().pos + 1));
        }
        const Token op = take();
        if (!startsOperand(peek().kind))
            error(unexpected(peek()));
        // A comparison has exactly two operands. In 1 < Age < 5 the second sign is left over and
        // reported as unexpected at position 9.
        const Token right = take();
        return comparison(left, op.text, right);
    }

    const FieldDef &field(const Token &t) const {
        const int i = m_schema.fieldIndex(t.text);
        if (i < 0)
            error(QStringLiteral("unknown field name '%1'").arg(t.text));
        return m_schema.fields[i];
    }

    // The constant as the field stores it; a null variant stands for a blank value.
    QVariant convert(const FieldDef &f, const Token &c) const {
        const QString text = c.text;
        // error() throws, so this never returns; the declared result type only allows callers to
        // write return bad(...).
        auto bad = [&](const char *what) -> QVariant {
            error(QStringLiteral("'%1' is not %2 for field %3").arg(text, what, f.name));
        };
        switch (f.type) {
        case FieldType::Text:
        case FieldType::Memo:
            if (c.kind == Tok::True || c.kind == Tok::False)
                bad("text");
            return text.isNull() ? QString(QLatin1String("")) : text; // '' is not NULL
        case FieldType::Bool:
            // Yes/no fields take the word with or without quotes, but no numbers: a comparison
            // with 1 is an error.
            if (c.kind == Tok::True ||
                (c.kind == Tok::String && text.compare("True", Qt::CaseInsensitive) == 0))
                return 1;
            if (c.kind == Tok::False ||
                (c.kind == Tok::String && text.compare("False", Qt::CaseInsensitive) == 0))
                return 0;
            return bad("TRUE or FALSE");
        case FieldType::Date: {
            if (c.kind != Tok::String)
                return bad("a date");
            // Quotes with nothing or only spaces between them ask for blank dates; comparison
            // turns the null into a blank test.
            if (text.trimmed().isEmpty())
                return QVariant();
            QDate d = QDate::fromString(text.trimmed(), Qt::ISODate);
            if (!d.isValid())
                d = DateFormats::parseShortDate(text.trimmed());
            if (!d.isValid())
                return bad("a date");
            return d.toString(Qt::ISODate);
        }
        case FieldType::Time: {
            if (c.kind != Tok::String)
                return bad("a time");
            if (text.trimmed().isEmpty())
                return QVariant();
            // '9:05' is bound as "09:05:00". The stored times are compared as text, so the
            // constant needs the same padding and seconds.
            QTime t = QTime::fromString(text.trimmed(), "H:mm");
            if (!t.isValid())
                t = QTime::fromString(text.trimmed(), "H:mm:ss");
            if (!t.isValid())
                return bad("a time");
            return t.toString("HH:mm:ss");
        }
        case FieldType::Integer:
        case FieldType::AutoInc: {
            // Quotes make no difference to a number: '42' and 42 both bind 42.
            if (c.kind != Tok::String && c.kind != Tok::Number)
                return bad("a number");
            if (text.trimmed().isEmpty())
                return QVariant();
            bool ok = false;
            const qint64 v = text.trimmed().toLongLong(&ok);
            if (!ok)
                return bad("a whole number");
            return v;
        }
        case FieldType::Currency: {
            if (c.kind != Tok::String && c.kind != Tok::Number)
                return bad("an amount");
            if (text.trimmed().isEmpty())
                return QVariant();
            const std::optional<Currency> v = Currency::parse(text);
            if (!v)
                return bad("an amount");
            // Amounts are stored in cents, so 12.50 has to be bound as 1250.
            return v->cents();
        }
        }
        return bad("a value");
    }

    // Mirrors the sign for swapped sides; it does not negate it. 5 < Age becomes Age > 5, while =
    // and <> read the same both ways.
    static QString flip(const QString &op) {
        if (op == "<")
            return ">";
        if (op == ">")
            return "<";
        if (op == "<=")
            return ">=";
        if (op == ">=")
            return "<=";
        return op;
    }

    static bool blankable(FieldType t) {
        return t == FieldType::Date || t == FieldType::Time || t == FieldType::Integer ||
               t == FieldType::Currency;
    }

    // Blank numbers are stored as NULL and blank dates and times as the empty text, so each needs
    // its own test.
    static QString blankTest(const FieldDef &f, bool isBlank) {
        const QString c = quoteIdentifier(f.name);
        if (f.type == FieldType::Integer || f.type == FieldType::Currency)
            return "(" + c + (isBlank ? " IS NULL)" : " IS NOT NULL)");
        return "(" + c + (isBlank ? " = '')" : " <> '')");
    }

    QString comparison(const Token &left, QString op, const Token &right) {
        const QString sqlOp = op == "<>" ? QStringLiteral("<>") : op;
        if (left.kind == Tok::Field && right.kind == Tok::Field) {
            const FieldDef &a = field(left);
            const FieldDef &b = field(right);
            const bool textA = a.type == FieldType::Text || a.type == FieldType::Memo;
            const bool textB = b.type == FieldType::Text || b.type == FieldType::Memo;
            // Text and memo may be mixed; other types are compared only with their own, because
            // their stored forms differ: 5 units of currency are 500, the integer five is 5.
            if (textA != textB || (!textA && a.type != b.type))
                error(QStringLiteral("fields %1 and %2 cannot be compared").arg(a.name, b.name));
            return "(" + quoteIdentifier(a.name) + " " + sqlOp + " " + quoteIdentifier(b.name) +
                   ")";
        }
        const Token *fieldTok = &left;
        const Token *constTok = &right;
        if (left.kind != Tok::Field) {
            if (right.kind != Tok::Field)
                error(QStringLiteral("the comparison at position %1 names no field")
                          .arg(left.pos + 1));
            fieldTok = &right;
            constTok = &left;
            // From here on the field is on the left, whichever way round it was typed.
            op = flip(op);
        }
        const FieldDef &f = field(*fieldTok);
        const QVariant v = convert(f, *constTok);
        // Blanks sort before everything else. So <= '' can match only the blanks themselves, and >
        // '' matches whatever is filled in. These answers contain no placeholder and must return
        // before a value is added to the list.
        if (v.isNull()) {
            if (op == "=")
                return blankTest(f, true);
            if (op == "<>")
                return blankTest(f, false);
            // Nothing is before a blank; everything that is not blank is after it.
            if (op == "<")
                return "FALSE";
            if (op == ">=")
                return "TRUE";
            if (op == "<=")
                return blankTest(f, true);
            return blankTest(f, false);
        }
        // One value for the single ? below; adding it anywhere else would shift every later value.
        m_binds.append(v);
        const QString cmp = "(" + quoteIdentifier(f.name) + " " + op + " ?)";
        // A blank date is the empty text and would count as earlier than any date, so "before"
        // would also find records with no date. The extra test leaves blanks out of every
        // comparison with a filled constant, <> included, and gives a blank number a plain false
        // where NULL would give neither answer.
        if (blankable(f.type))
            return "(" + blankTest(f, false) + " AND " + cmp + ")";
        return cmp;
    }

    QList<Token> m_toks;
    // Held by reference: the schema has to outlive the parser.
    const TableSchema &m_schema;
    QVariantList m_binds;
    int m_pos = 0;
    int m_depth = 0;
};

} // namespace

// Each call gets a new parser, since position, depth and collected values belong to one
// expression.
FilterExpression FilterExpression::parse(const QString &text, const TableSchema &schema) {
    return Parser(text, schema).run();
}
