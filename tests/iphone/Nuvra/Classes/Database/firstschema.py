#!/usr/bin/env python3
"""Writes a book database of the first schema (table "book", keyed by download address) with
fixed rows: groups, books downloaded or not, downloads with and without a book, reading
history with and without a book, and a page crop. Usage: firstschema.py <out.sqlite>"""
import sqlite3
import sys

SCHEMA = """
PRAGMA user_version = 1;
CREATE TABLE book (fileURL TEXT PRIMARY KEY, bookId TEXT, title TEXT, author TEXT,
  filePath TEXT, fileFormat TEXT, fileSize INTEGER DEFAULT 0, categoryId INTEGER DEFAULT 0,
  addTime INTEGER DEFAULT 0);
CREATE TABLE download (fileURL TEXT PRIMARY KEY, status INTEGER DEFAULT 0,
  progress REAL DEFAULT 0);
CREATE TABLE category (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
  password TEXT, sortOrder INTEGER DEFAULT 0);
CREATE TABLE history (fileURL TEXT PRIMARY KEY, position TEXT, readTime INTEGER DEFAULT 0);
CREATE TABLE crop (fileURL TEXT, page INTEGER, x REAL, y REAL, w REAL, h REAL,
  PRIMARY KEY (fileURL, page));
"""

A = "http://lib.example/a.epub"
B = "http://lib.example/b.pdf"
C = "http://lib.example/c.txt"
D = "http://lib.example/d.epub"  # a download that never finished: no book row yet
E = "http://lib.example/e.txt"   # read once, its book row gone

def main():
    db = sqlite3.connect(sys.argv[1])
    db.executescript(SCHEMA)
    db.executemany("INSERT INTO category (id, name, password, sortOrder) VALUES (?, ?, ?, ?)",
                   [(1, "小说", None, 0), (2, "Work", "salted-hash", 3)])
    db.executemany("INSERT INTO book VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   [(A, "B-1", "三体", "刘慈欣", "a.epub", "epub", 1024, 1, 1700000000),
                    (B, "B-2", "Manual", "ACME", "b.pdf", "pdf", 2048, 2, 1700000100),
                    (C, "B-3", "O'Brien & <co>", None, None, None, 0, 0, 0)])
    db.executemany("INSERT INTO download VALUES (?, ?, ?)",
                   [(A, 2, 1.0), (B, 2, 1.0), (C, 1, 0.25), (D, 1, 0.5)])
    db.executemany("INSERT INTO history VALUES (?, ?, ?)",
                   [(A, "p=12", 1700001000), (E, "x", 1700002000)])
    db.execute("INSERT INTO crop VALUES (?, 1, 0.1, 0.1, 0.8, 0.8)", (A,))
    db.commit()
    db.close()

if __name__ == "__main__":
    main()
