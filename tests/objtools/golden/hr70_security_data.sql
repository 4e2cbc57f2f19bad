/******************************************************
  Users/Roles  Begin
******************************************************/

----------------------------------------------------
-- it's]staff
----------------------------------------------------
EXEC sp_addrole @rolename='it''s]staff'
GO

----------------------------------------------------
-- payroll
----------------------------------------------------
EXEC sp_addrole @rolename='payroll'
GO

----------------------------------------------------
-- Ann]Lee's
----------------------------------------------------
EXEC sp_grantdbaccess @loginame= 'DOM\Ann]Lee''s',@name_in_db='Ann]Lee''s'
GO

----------------------------------------------------
-- hr
----------------------------------------------------
EXEC sp_grantdbaccess @loginame= 'hr',@name_in_db='hr'
GO

----------------------------------------------------
-- Jürgen
----------------------------------------------------
EXEC sp_grantdbaccess @loginame= N'Jürgen',@name_in_db=N'Jürgen'
GO

----------------------------------------------------
-- O'Brien
----------------------------------------------------
--!!Error : User not found!


/******************************************************
  Users/Roles  End
******************************************************/

/******************************************************
  Insert data   Begin
******************************************************/

-- The rows are loaded with the foreign keys, checks and triggers of their tables switched off, so that no row waits for
-- its parent and no trigger changes a copied value; they are switched on again after the last table.
ALTER TABLE [dbo].[Departments] NOCHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Departments] DISABLE TRIGGER ALL
ALTER TABLE [dbo].[Employees] NOCHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Employees] DISABLE TRIGGER ALL
ALTER TABLE [O'Brien].[Odd]]Name] NOCHECK CONSTRAINT ALL
ALTER TABLE [O'Brien].[Odd]]Name] DISABLE TRIGGER ALL
ALTER TABLE [hr].[Order ]]Notes] NOCHECK CONSTRAINT ALL
ALTER TABLE [hr].[Order ]]Notes] DISABLE TRIGGER ALL
ALTER TABLE [hr].[Pay]]Roll's] NOCHECK CONSTRAINT ALL
ALTER TABLE [hr].[Pay]]Roll's] DISABLE TRIGGER ALL
ALTER TABLE [dbo].[Projects] NOCHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Projects] DISABLE TRIGGER ALL
ALTER TABLE [hr].[T1 DROP TABLE x] NOCHECK CONSTRAINT ALL
ALTER TABLE [hr].[T1 DROP TABLE x] DISABLE TRIGGER ALL
ALTER TABLE [dbo].[Wide] NOCHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Wide] DISABLE TRIGGER ALL
GO

-----------------------------------------------------------
--Insert data into dbo.Departments
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[Departments]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Departments]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Departments] ON
INSERT INTO [dbo].[Departments] ([DeptID],[Title]) VALUES('1',N'Accounts')
INSERT INTO [dbo].[Departments] ([DeptID],[Title]) VALUES('2',N'Stores')
IF(	IDENT_INCR( '[dbo].[Departments]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Departments]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Departments] OFF
GO

-----------------------------------------------------------
--Insert data into dbo.Employees
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[Employees]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Employees]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Employees] ON
INSERT INTO [dbo].[Employees] ([EmployeeID],[FullName],[DeptID],[Salary],[Hired],[Badge],[Rating]) VALUES('1',N'Ann O''Neil','1','4200.5000','20010203 04:05:06.123',0x0a0bff,'4.5')
INSERT INTO [dbo].[Employees] ([EmployeeID],[FullName],[DeptID],[Salary],[Hired],[Badge],[Rating]) VALUES('2',N'Jürgen 日本','2',NULL,NULL,NULL,NULL)
INSERT INTO [dbo].[Employees] ([EmployeeID],[FullName],[DeptID],[Salary],[Hired],[Badge],[Rating]) VALUES('3',N'  Two'+CHAR(13)+CHAR(10)+N'GO'+CHAR(13)+CHAR(10)+N'lines ','1','0.0000','19991231 23:59:59.997',0x,'-0.5')
IF(	IDENT_INCR( '[dbo].[Employees]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Employees]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Employees] OFF
GO

-----------------------------------------------------------
--Insert data into O'Brien.Odd]Name
-----------------------------------------------------------
IF(	IDENT_INCR( '[O''Brien].[Odd]]Name]' ) IS NOT NULL OR IDENT_SEED('[O''Brien].[Odd]]Name]') IS NOT NULL ) SET IDENTITY_INSERT [O'Brien].[Odd]]Name] ON
IF(	IDENT_INCR( '[O''Brien].[Odd]]Name]' ) IS NOT NULL OR IDENT_SEED('[O''Brien].[Odd]]Name]') IS NOT NULL ) SET IDENTITY_INSERT [O'Brien].[Odd]]Name] OFF
GO

-----------------------------------------------------------
--Insert data into hr.Order ]Notes
-----------------------------------------------------------
IF(	IDENT_INCR( '[hr].[Order ]]Notes]' ) IS NOT NULL OR IDENT_SEED('[hr].[Order ]]Notes]') IS NOT NULL ) SET IDENTITY_INSERT [hr].[Order ]]Notes] ON
IF(	IDENT_INCR( '[hr].[Order ]]Notes]' ) IS NOT NULL OR IDENT_SEED('[hr].[Order ]]Notes]') IS NOT NULL ) SET IDENTITY_INSERT [hr].[Order ]]Notes] OFF
GO

-----------------------------------------------------------
--Insert data into hr.Pay]Roll's
-----------------------------------------------------------
IF(	IDENT_INCR( '[hr].[Pay]]Roll''s]' ) IS NOT NULL OR IDENT_SEED('[hr].[Pay]]Roll''s]') IS NOT NULL ) SET IDENTITY_INSERT [hr].[Pay]]Roll's] ON
INSERT INTO [hr].[Pay]]Roll's] ([ID],[Name]]x],[Note's],[Photo],[Hired],[Rate],[Bonus]) VALUES('1',N'Ann ]Lee',N'it''s',0x0a0b0c,'20010203 04:05:06.123','123456789012345678.0123456789','12.5000')
INSERT INTO [hr].[Pay]]Roll's] ([ID],[Name]]x],[Note's],[Photo],[Hired],[Rate],[Bonus]) VALUES('2',NULL,NULL,NULL,NULL,NULL,NULL)
IF(	IDENT_INCR( '[hr].[Pay]]Roll''s]' ) IS NOT NULL OR IDENT_SEED('[hr].[Pay]]Roll''s]') IS NOT NULL ) SET IDENTITY_INSERT [hr].[Pay]]Roll's] OFF
GO

-----------------------------------------------------------
--Insert data into dbo.Projects
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[Projects]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Projects]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Projects] ON
IF(	IDENT_INCR( '[dbo].[Projects]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Projects]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Projects] OFF
GO

-----------------------------------------------------------
--Insert data into hr.T1 DROP TABLE x
-----------------------------------------------------------
IF(	IDENT_INCR( '[hr].[T1 DROP TABLE x]' ) IS NOT NULL OR IDENT_SEED('[hr].[T1 DROP TABLE x]') IS NOT NULL ) SET IDENTITY_INSERT [hr].[T1 DROP TABLE x] ON
IF(	IDENT_INCR( '[hr].[T1 DROP TABLE x]' ) IS NOT NULL OR IDENT_SEED('[hr].[T1 DROP TABLE x]') IS NOT NULL ) SET IDENTITY_INSERT [hr].[T1 DROP TABLE x] OFF
GO

-----------------------------------------------------------
--Insert data into dbo.Wide
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[Wide]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Wide]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Wide] ON
IF(	IDENT_INCR( '[dbo].[Wide]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Wide]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Wide] OFF
GO

ALTER TABLE [dbo].[Departments] CHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Departments] ENABLE TRIGGER ALL
ALTER TABLE [dbo].[Employees] CHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Employees] ENABLE TRIGGER ALL
ALTER TABLE [O'Brien].[Odd]]Name] CHECK CONSTRAINT ALL
ALTER TABLE [O'Brien].[Odd]]Name] ENABLE TRIGGER ALL
ALTER TABLE [hr].[Order ]]Notes] CHECK CONSTRAINT ALL
ALTER TABLE [hr].[Order ]]Notes] ENABLE TRIGGER ALL
ALTER TABLE [hr].[Pay]]Roll's] CHECK CONSTRAINT ALL
ALTER TABLE [hr].[Pay]]Roll's] ENABLE TRIGGER ALL
ALTER TABLE [dbo].[Projects] CHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Projects] ENABLE TRIGGER ALL
ALTER TABLE [hr].[T1 DROP TABLE x] CHECK CONSTRAINT ALL
ALTER TABLE [hr].[T1 DROP TABLE x] ENABLE TRIGGER ALL
ALTER TABLE [dbo].[Wide] CHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Wide] ENABLE TRIGGER ALL
GO

/******************************************************
  Insert data  End
******************************************************/

/******************************************************
  Users/Roles grants  Begin
******************************************************/

----------------------------------------------------
-- it's]staff
----------------------------------------------------
GRANT  SELECT ON [hr].[vStaff] TO [it's]]staff]
GO

----------------------------------------------------
-- payroll
----------------------------------------------------
GRANT  SELECT ON [dbo].[Employees] TO [payroll]
GRANT  UPDATE ON [dbo].[Employees] ([Salary]) TO [payroll]
GRANT  EXECUTE ON [dbo].[ListEmployees] TO [payroll]
GRANT  SELECT ON [hr].[Pay]]Roll's] TO [payroll] WITH GRANT OPTION
GO

----------------------------------------------------
-- Ann]Lee's
----------------------------------------------------
EXEC sp_addrolemember @rolename='it''s]staff', @membername='Ann]Lee''s'
EXEC sp_addrolemember @rolename='payroll', @membername='Ann]Lee''s'
GRANT  SELECT ON [dbo].[Departments] TO [Ann]]Lee's]
GO

----------------------------------------------------
-- hr
----------------------------------------------------
EXEC sp_addrolemember @rolename='payroll', @membername='hr'
DENY  SELECT ON [dbo].[Employees] ([Salary]) TO [hr]
GRANT  INSERT ON [hr].[Order ]]Notes] TO [hr]
GRANT  REFERENCES ON [O'Brien].[Odd]]Name] ([Col]]1]) TO [hr]
GO

----------------------------------------------------
-- Jürgen
----------------------------------------------------
EXEC sp_addrolemember @rolename='it''s]staff', @membername=N'Jürgen'
GRANT  SELECT ON [dbo].[Departments] TO [Jürgen]
GO

----------------------------------------------------
-- O'Brien
----------------------------------------------------
--!!Error : User not found!


/******************************************************
  Users/Roles grants  End
******************************************************/

