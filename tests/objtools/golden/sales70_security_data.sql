/******************************************************
  Users/Roles  Begin
******************************************************/

----------------------------------------------------
-- order_clerks
----------------------------------------------------
EXEC sp_addrole @rolename='order_clerks'
GO

----------------------------------------------------
-- order_entry
----------------------------------------------------
EXEC sp_addapprole @rolename='order_entry', @password= {password}
GO

----------------------------------------------------
-- DOM\clerk
----------------------------------------------------
EXEC sp_grantdbaccess @loginame= 'DOM\clerk',@name_in_db='DOM\clerk'
GO

----------------------------------------------------
-- sales
----------------------------------------------------
EXEC sp_grantdbaccess @loginame= 'sales',@name_in_db='sales'
GO


/******************************************************
  Users/Roles  End
******************************************************/

/******************************************************
  Insert data   Begin
******************************************************/

-- The rows are loaded with the foreign keys, checks and triggers of their tables switched off, so that no row waits for
-- its parent and no trigger changes a copied value; they are switched on again after the last table.
ALTER TABLE [dbo].[Customers] NOCHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Customers] DISABLE TRIGGER ALL
ALTER TABLE [sales].[Customers] NOCHECK CONSTRAINT ALL
ALTER TABLE [sales].[Customers] DISABLE TRIGGER ALL
ALTER TABLE [dbo].[Indices] NOCHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Indices] DISABLE TRIGGER ALL
ALTER TABLE [dbo].[OrderLines] NOCHECK CONSTRAINT ALL
ALTER TABLE [dbo].[OrderLines] DISABLE TRIGGER ALL
ALTER TABLE [dbo].[Orders] NOCHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Orders] DISABLE TRIGGER ALL
ALTER TABLE [dbo].[Products] NOCHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Products] DISABLE TRIGGER ALL
GO

-----------------------------------------------------------
--Insert data into Customers
-----------------------------------------------------------
INSERT INTO [dbo].[Customers] ([Name],[City],[Country],[Phone]) VALUES(N'Alfreds Futterkiste',N'Berlin',N'Germany',N'030-0074321')
INSERT INTO [dbo].[Customers] ([Name],[City],[Country],[Phone]) VALUES(N'Ana Trujillo',N'Mexico D.F.',N'Mexico',NULL)
INSERT INTO [dbo].[Customers] ([Name],[City],[Country],[Phone]) VALUES(N'O''Brien & Sons',N'Dublin',N'Ireland',N'+353 1 555 0101')
INSERT INTO [dbo].[Customers] ([Name],[City],[Country],[Phone]) VALUES(N'Around the Horn',N'London',N'UK',NULL)
GO

-----------------------------------------------------------
--Insert data into Customers
-----------------------------------------------------------
GO

-----------------------------------------------------------
--Insert data into Indices
-----------------------------------------------------------
INSERT INTO [dbo].[Indices] ([Month],[PriceIndex]) VALUES('20010101 00:00:00.000','101.250')
INSERT INTO [dbo].[Indices] ([Month],[PriceIndex]) VALUES('20010201 00:00:00.000','99.875')
GO

-----------------------------------------------------------
--Insert data into OrderLines
-----------------------------------------------------------
GO

-----------------------------------------------------------
--Insert data into Orders
-----------------------------------------------------------
GO

-----------------------------------------------------------
--Insert data into Products
-----------------------------------------------------------
INSERT INTO [dbo].[Products] ([Title],[Price],[Discontinued]) VALUES(N'Chai','18.0000',0)
INSERT INTO [dbo].[Products] ([Title],[Price],[Discontinued]) VALUES(N'Chang','19.0000',0)
INSERT INTO [dbo].[Products] ([Title],[Price],[Discontinued]) VALUES(N'Aniseed Syrup','10.0000',1)
GO

ALTER TABLE [dbo].[Customers] CHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Customers] ENABLE TRIGGER ALL
ALTER TABLE [sales].[Customers] CHECK CONSTRAINT ALL
ALTER TABLE [sales].[Customers] ENABLE TRIGGER ALL
ALTER TABLE [dbo].[Indices] CHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Indices] ENABLE TRIGGER ALL
ALTER TABLE [dbo].[OrderLines] CHECK CONSTRAINT ALL
ALTER TABLE [dbo].[OrderLines] ENABLE TRIGGER ALL
ALTER TABLE [dbo].[Orders] CHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Orders] ENABLE TRIGGER ALL
ALTER TABLE [dbo].[Products] CHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Products] ENABLE TRIGGER ALL
GO

/******************************************************
  Insert data  End
******************************************************/

/******************************************************
  Users/Roles grants  Begin
******************************************************/

----------------------------------------------------
-- order_clerks
----------------------------------------------------
GRANT  SELECT ON [dbo].[Customers] ([City]) TO [order_clerks]
GRANT  SELECT ON [dbo].[Customers] ([Name]) TO [order_clerks]
GRANT  SELECT ON [dbo].[Orders] TO [order_clerks]
GRANT  INSERT ON [dbo].[Orders] TO [order_clerks]
GRANT  SELECT ON [dbo].[vCustomerOrders] TO [order_clerks]
GRANT  EXECUTE ON [sales].[AddOrder] TO [order_clerks]
GO

----------------------------------------------------
-- order_entry
----------------------------------------------------
GRANT  EXECUTE ON [dbo].[GetCustomerOrders] TO [order_entry]
GO

----------------------------------------------------
-- DOM\clerk
----------------------------------------------------
EXEC sp_addrolemember @rolename='db_datareader', @membername='DOM\clerk'
EXEC sp_addrolemember @rolename='order_clerks', @membername='DOM\clerk'
GRANT  SELECT ON [dbo].[Indices] TO [DOM\clerk]
GO

----------------------------------------------------
-- sales
----------------------------------------------------
EXEC sp_addrolemember @rolename='order_clerks', @membername='sales'
GRANT  UPDATE ON [dbo].[Customers] ([City]) TO [sales]
GRANT  UPDATE ON [dbo].[Customers] ([CustomerID]) TO [sales]
GRANT  UPDATE ON [dbo].[Customers] ([Name]) TO [sales]
GRANT  UPDATE ON [dbo].[Customers] ([Phone]) TO [sales]
DENY  DELETE ON [dbo].[Orders] TO [sales]
GRANT  SELECT ON [dbo].[Products] TO [sales] WITH GRANT OPTION
GO


/******************************************************
  Users/Roles grants  End
******************************************************/

