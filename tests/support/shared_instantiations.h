// The templates nearly every test source instantiates with the same arguments (Qt's containers of
// texts and numbers, GoogleTest's comparisons and printers for the common pairs of types): each
// test binary's sources declare them here as instantiated elsewhere, and shared_instantiations.cpp
// in the test support library instantiates them once, instead of every test binary's batch
// compiling them again. The tests' precompiled header ends with this header; without a precompiled
// header nothing includes it and each batch instantiates what it uses, as any source would.
#pragma once

#include "support/qt_printers.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest.h>

#include <optional>
#include <string>

// Each entry, with `how` either `extern template` (declared) or `template` (instantiated).
#define VELMORA_TEST_COMPARISON(how, helper, T1, T2) \
    how ::testing::AssertionResult testing::internal::helper<T1, T2>(const char*, const char*, const T1&, const T2&);
#define VELMORA_TEST_EQUALITY(how, T1, T2) \
    VELMORA_TEST_COMPARISON(how, CmpHelperEQ, T1, T2) \
    VELMORA_TEST_COMPARISON(how, CmpHelperEQFailure, T1, T2)
#define VELMORA_TEST_ORDER(how, T1, T2) \
    VELMORA_TEST_COMPARISON(how, CmpHelperLT, T1, T2) \
    VELMORA_TEST_COMPARISON(how, CmpHelperLE, T1, T2) \
    VELMORA_TEST_COMPARISON(how, CmpHelperGT, T1, T2) \
    VELMORA_TEST_COMPARISON(how, CmpHelperGE, T1, T2)
#define VELMORA_TEST_FAILED_OPERATOR(how, T1, T2) \
    how ::testing::AssertionResult testing::internal::CmpHelperOpFailure<T1, T2>( \
        const char*, const char*, const T1&, const T2&, const char*);
#define VELMORA_TEST_PRINTED(how, T) how std::string testing::PrintToString<T>(const T&);

#define VELMORA_TEST_SHARED_INSTANTIATIONS(how) \
    how struct QArrayDataPointer<int>; \
    how struct QArrayDataPointer<QString>; \
    how struct QArrayDataPointer<QByteArray>; \
    how struct QArrayDataPointer<QVariant>; \
    how struct QtPrivate::QPodArrayOps<int>; \
    how struct QtPrivate::QGenericArrayOps<QString>; \
    how struct QtPrivate::QMovableArrayOps<QString>; \
    how class QList<int>; \
    how class QList<QString>; \
    how class QList<QByteArray>; \
    how class QList<QVariant>; \
    how struct QHashPrivate::Span<QHashPrivate::Node<QString, QHashDummyValue>>; \
    how struct QHashPrivate::Data<QHashPrivate::Node<QString, QHashDummyValue>>; \
    how class QSet<QString>; \
    how struct QHashPrivate::Data<QHashPrivate::Node<QString, QString>>; \
    how class QHash<QString, QString>; \
    how class QMap<QString, QVariant>; \
    how struct testing::internal::SuiteApiResolver<testing::Test>; \
    VELMORA_TEST_EQUALITY(how, bool, bool) \
    VELMORA_TEST_EQUALITY(how, int, int) \
    VELMORA_TEST_EQUALITY(how, long, int) \
    VELMORA_TEST_EQUALITY(how, long, long) \
    VELMORA_TEST_EQUALITY(how, long long, int) \
    VELMORA_TEST_EQUALITY(how, long long, long long) \
    VELMORA_TEST_EQUALITY(how, unsigned, unsigned) \
    VELMORA_TEST_EQUALITY(how, unsigned long, unsigned) \
    VELMORA_TEST_EQUALITY(how, unsigned long, unsigned long) \
    VELMORA_TEST_EQUALITY(how, double, int) \
    VELMORA_TEST_EQUALITY(how, double, double) \
    VELMORA_TEST_EQUALITY(how, QString, QString) \
    VELMORA_TEST_EQUALITY(how, QList<QString>, QList<QString>) \
    VELMORA_TEST_EQUALITY(how, std::optional<QString>, QString) \
    VELMORA_TEST_EQUALITY(how, std::optional<QString>, std::optional<QString>) \
    VELMORA_TEST_EQUALITY(how, std::optional<QString>, std::nullopt_t) \
    VELMORA_TEST_EQUALITY(how, QByteArray, QByteArray) \
    VELMORA_TEST_EQUALITY(how, QUrl, QUrl) \
    VELMORA_TEST_COMPARISON(how, CmpHelperNE, QString, QString) \
    VELMORA_TEST_COMPARISON(how, CmpHelperNE, int, int) \
    VELMORA_TEST_ORDER(how, int, int) \
    VELMORA_TEST_ORDER(how, long long, int) \
    VELMORA_TEST_ORDER(how, double, double) \
    VELMORA_TEST_FAILED_OPERATOR(how, QString, QString) \
    VELMORA_TEST_FAILED_OPERATOR(how, int, int) \
    VELMORA_TEST_FAILED_OPERATOR(how, long long, int) \
    VELMORA_TEST_FAILED_OPERATOR(how, double, double) \
    VELMORA_TEST_FAILED_OPERATOR(how, double, int) \
    how ::testing::AssertionResult testing::internal::CmpHelperFloatingPointEQ<double>( \
        const char*, const char*, double, double); \
    VELMORA_TEST_PRINTED(how, bool) \
    VELMORA_TEST_PRINTED(how, int) \
    VELMORA_TEST_PRINTED(how, long) \
    VELMORA_TEST_PRINTED(how, long long) \
    VELMORA_TEST_PRINTED(how, unsigned) \
    VELMORA_TEST_PRINTED(how, unsigned long) \
    VELMORA_TEST_PRINTED(how, double) \
    VELMORA_TEST_PRINTED(how, std::string) \
    VELMORA_TEST_PRINTED(how, QString) \
    VELMORA_TEST_PRINTED(how, QList<QString>) \
    VELMORA_TEST_PRINTED(how, std::optional<QString>) \
    VELMORA_TEST_PRINTED(how, QByteArray) \
    VELMORA_TEST_PRINTED(how, QUrl)

VELMORA_TEST_SHARED_INSTANTIATIONS(extern template)
