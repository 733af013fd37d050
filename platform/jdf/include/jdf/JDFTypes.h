// Number values of JDF attributes: number lists, XY pairs and integer lists.
// They are written as the shortest decimal text that reads back to the same value, with a full
// stop as decimal separator whatever the process locale is ("1.5 1.5", "600 600").
#pragma once

#include <initializer_list>
#include <vector>

#include "jdf/WString.h"

namespace JDF {

class JDFNumList {
public:
    JDFNumList() = default;
    JDFNumList(std::initializer_list<double> values) : values_(values) {}

    // Multiplies every number by factor.
    void Scale(double factor);
    std::size_t size() const { return values_.size(); }
    double operator[](std::size_t i) const { return values_[i]; }
    WString GetString() const;

protected:
    std::vector<double> values_;
};

class JDFXYPair : public JDFNumList {
public:
    JDFXYPair() = default;  // no values: not valid
    JDFXYPair(double x, double y) : JDFNumList{x, y} {}

    bool IsValid() const { return values_.size() == 2; }
    double GetX() const { return values_.at(0); }
    double GetY() const { return values_.at(1); }
};

class JDFIntegerList {
public:
    JDFIntegerList() = default;
    explicit JDFIntegerList(int value) : values_{value} {}
    JDFIntegerList(std::initializer_list<int> values) : values_(values) {}

    std::size_t size() const { return values_.size(); }
    int operator[](std::size_t i) const { return values_[i]; }
    WString GetString() const;

private:
    std::vector<int> values_;
};

// Shortest round-trip text of one number ("1", "0.25", "-2.835", "INF").
WString FormatNumber(double value);

}  // namespace JDF
