WITH
s AS (SELECT Au_ID AS id, 学号, 姓名, 班级, 语文, 数学, 外语, 物理, 历史,
             化学 AS xh, 生物 AS xs, 政治 AS xz, 地理 AS xd, CASE WHEN 物理 IS NOT NULL THEN '物理' ELSE '历史' END AS first FROM 地址薄),
m AS (SELECT Au_ID AS id, '化学' AS subj, 化学 AS y FROM 地址薄 WHERE 化学 >= 0
      UNION ALL SELECT Au_ID, '生物', 生物 FROM 地址薄 WHERE 生物 >= 0
      UNION ALL SELECT Au_ID, '政治', 政治 FROM 地址薄 WHERE 政治 >= 0
      UNION ALL SELECT Au_ID, '地理', 地理 FROM 地址薄 WHERE 地理 >= 0),
r AS (SELECT id, subj, y, rank() OVER (PARTITION BY subj ORDER BY y DESC) - 1 AS ahead,
             count(*) OVER (PARTITION BY subj) AS n FROM m),
l AS (SELECT id, subj, y, CASE WHEN ahead * 100 < 15 * n THEN 0 WHEN ahead * 100 < 50 * n THEN 1
                               WHEN ahead * 100 < 85 * n THEN 2 WHEN ahead * 100 < 98 * n THEN 3 ELSE 4 END AS lv FROM r),
b AS (SELECT subj, lv, min(y) AS y1, max(y) AS y2 FROM l GROUP BY subj, lv),
bands(lv, name, t2, t1) AS (VALUES (0, 'A', 100, 86), (1, 'B', 85, 71), (2, 'C', 70, 56), (3, 'D', 55, 41), (4, 'E', 40, 30)),
a AS (SELECT l.id, l.subj, l.y, bands.name,
             CASE WHEN b.y2 = b.y1 THEN bands.t2
                  ELSE bands.t1 + (2 * (bands.t2 - bands.t1) * (l.y - b.y1) + (b.y2 - b.y1)) / (2 * (b.y2 - b.y1)) END AS t
      FROM l JOIN b USING (subj, lv) JOIN bands USING (lv)),
g AS (SELECT id, count(*) AS k, sum(t) AS st,
             max(CASE WHEN subj = '化学' THEN y END) AS hy, max(CASE WHEN subj = '化学' THEN name END) AS hl, max(CASE WHEN subj = '化学' THEN t END) AS ht,
             max(CASE WHEN subj = '生物' THEN y END) AS sy, max(CASE WHEN subj = '生物' THEN name END) AS sl, max(CASE WHEN subj = '生物' THEN t END) AS st2,
             max(CASE WHEN subj = '政治' THEN y END) AS zy, max(CASE WHEN subj = '政治' THEN name END) AS zl, max(CASE WHEN subj = '政治' THEN t END) AS zt,
             max(CASE WHEN subj = '地理' THEN y END) AS dy, max(CASE WHEN subj = '地理' THEN name END) AS dl, max(CASE WHEN subj = '地理' THEN t END) AS dt
      FROM a GROUP BY id),
t AS (SELECT s.*, g.*, CASE WHEN g.k = 2 AND 语文 >= 0 AND 数学 >= 0 AND 外语 >= 0 AND coalesce(物理, 历史) >= 0
                            THEN 语文 + 数学 + 外语 + coalesce(物理, 历史) + g.st END AS total
      FROM s LEFT JOIN g ON g.id = s.id)
SELECT 学号, 姓名, 班级, first, CASE WHEN xh < 0 THEN '缺考' ELSE hy END, hl, ht, CASE WHEN xs < 0 THEN '缺考' ELSE sy END, sl, st2, CASE WHEN xz < 0 THEN '缺考' ELSE zy END, zl, zt, CASE WHEN xd < 0 THEN '缺考' ELSE dy END, dl, dt, total,
       CASE WHEN total IS NOT NULL THEN rank() OVER (PARTITION BY first, total IS NULL ORDER BY total DESC) END
FROM t ORDER BY id;
