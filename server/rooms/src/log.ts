// Levelled log lines on stdout/stderr. The level comes from the settings; refused messages
// are logged at debug level so a noisy client cannot flood the log of a normal run.

export type LogLevel = "debug" | "info" | "warn" | "error";

const kLevelRank: Record<LogLevel, number> = { debug: 0, info: 1, warn: 2, error: 3 };

let currentLevel: LogLevel = "info";

/// Sets the lowest level that is written.
export function setLogLevel(level: LogLevel): void {
  currentLevel = level;
}

/// True when lines of `level` are written (lets callers skip building expensive text).
export function logEnabled(level: LogLevel): boolean {
  return kLevelRank[level] >= kLevelRank[currentLevel];
}

function write(level: LogLevel, text: string): void {
  if (!logEnabled(level)) return;
  const line = `${new Date().toISOString()} ${level.toUpperCase()} ${text}\n`;
  if (level === "error" || level === "warn") process.stderr.write(line);
  else process.stdout.write(line);
}

export const log = {
  debug: (text: string) => write("debug", text),
  info: (text: string) => write("info", text),
  warn: (text: string) => write("warn", text),
  error: (text: string) => write("error", text),
};

export function isLogLevel(text: string): text is LogLevel {
  return text in kLevelRank;
}
