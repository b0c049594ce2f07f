#!/usr/bin/env bash
# Shows that tools/check-connects.sh finds each context-less form, also across lines, and leaves
# connects with a context (or the guarded helper) alone.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/bad.cpp" <<'CPP'
void Window::wire()
{
    connect(button, &QPushButton::clicked, [this] { go(); });
    QObject::connect(timer,
                     &QTimer::timeout,
                     [&] { ++ticks; });
    connect(box, qOverload<int>(&QComboBox::activated), [](int) {});
    connect(ui.list(1), &QListWidget::itemClicked, onClicked);
    QObject::connect(job, &Job::done, &finish);
}
CPP
cat >"$work/good.cpp" <<'CPP'
void Window::wire()
{
    connect(button, &QPushButton::clicked, this, [this] { go(); });
    QObject::connect(job, &Job::done,
                     other, &Other::take);
    connectGuarded(button, &QPushButton::clicked, this, prompts, [this] { go(); });
    auto c = connect(job, &Job::done, context, handler);
    disconnect(job, &Job::done, nullptr, nullptr);
}
CPP

out=$("$here/check-connects.sh" "$work/bad.cpp" "$work/good.cpp" 2>&1)
rc=$?
found=$(grep -oE '[a-z]+\.cpp:[0-9]+' <<<"$out" | sed 's/^/ /' | tr -d '\n')
expected=" bad.cpp:3 bad.cpp:4 bad.cpp:7 bad.cpp:8 bad.cpp:9"
if [ "$rc" -eq 1 ] && [ "$found" = "$expected" ]; then
    echo "ok   check-connects finds exactly the context-less connects"
    exit 0
fi
echo "FAIL check-connects: expected exit 1 and$expected, got exit $rc and$found:"
sed 's/^/    /' <<<"$out"
exit 1
